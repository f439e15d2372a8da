/*
 * Runs mini-bucket elimination over a Problem. BucketElimination builds one Bucket per ordering
 * position, puts each function into the bucket of its scope variable of highest position, and
 * keeps copies of the function tables converted by toScaled(kProduct). A range is processed from
 * its last position down to just above its first. Each bucket either conditions its functions on
 * an evidence value or splits them into mini-buckets of at most iBound unassigned variables and
 * eliminates its variable from each. Each resulting message is moved into the bucket of its
 * highest unassigned variable, where messages_ owns it until reset returns its table to the
 * engine's tablePool. The first bucket then yields the value profile, a greedy walk can assign the
 * range from first to last, and the unscaled wrappers convert results back with fromScaled.
 */
#include "heuristics/bucket_elimination.h"

#include <algorithm>

#include "heuristics/moment_matching.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

// ---------------------------------------------------------------- MiniBucket

bool MiniBucket::fits(const Function& f, int iBound) const {
    // Counts the variables the mini-bucket would have after adding f: its current variables plus
    // each unassigned scope variable it lacks. Assigned variables never count. Example: variables
    // {1, 4}, scope {2, 4, 7} with 7 assigned and iBound 3 counts 3 and fits.
    const Problem& p = *f.owner();
    int k = static_cast<int>(variables.size());
    for (int w : f.scope) {
        if (p.value[w] >= 0) continue;
        if (!std::binary_search(variables.begin(), variables.end(), w)) ++k;
        if (k > iBound) return false;
    }
    return true;
}

void MiniBucket::add(Function* f) {
    // Functions are added without a fits check. variables stays sorted and free of duplicates for
    // the binary search in fits, and assigned variables are left out as they are there.
    functions.push_back(f);
    const Problem& p = *f->owner();
    for (int w : f->scope) {
        if (p.value[w] >= 0) continue;
        auto it = std::lower_bound(variables.begin(), variables.end(), w);
        if (it == variables.end() || *it != w) variables.insert(it, w);
    }
}

std::unique_ptr<Function> MiniBucket::computeMessage(int combine, int elim,
                                                     const DomainFilter* filter) {
    BucketElimination& engine = *bucket->engine;
    // messageScratch_ is shared by the whole engine and is refilled on each call. shift, when set,
    // is combined as one more function. With a filter, the elimination is limited to the filtered
    // domains.
    std::vector<Function*>& scaled = engine.messageScratch_;
    scaled.clear();
    for (Function* f : functions) scaled.push_back(engine.scaled(f, combine));
    if (shift) scaled.push_back(shift.get());
    return eliminate(*engine.problem, bucket->variable, scaled, variables, combine, elim, filter,
                     &engine.tablePool);
}

// ---------------------------------------------------------------- Bucket

Bucket::~Bucket() { reset(); }

void Bucket::reset() {
    // Message pointers leave functions before messages_ releases them, so the list never holds a
    // freed function. Each message table goes back to tablePool for reuse. The destructor calls
    // this too, so the engine must outlive its buckets.
    miniBuckets.clear();
    // The model's functions stay, in the order the last partition left them.
    functions.erase(std::remove_if(functions.begin(), functions.end(),
                                   [](const Function* f) { return !f->isOriginal; }),
                    functions.end());
    for (auto& g : messages_) engine->tablePool.give(std::move(g->table));
    messages_.clear();
}

void Bucket::receive(std::unique_ptr<Function> g) {
    // madeEntries_ adds up the table sizes of every message any bucket has received. functions
    // borrows the pointer while messages_ owns it.
    engine->madeEntries_ += g->tableSize;
    functions.push_back(g.get());
    messages_.push_back(std::move(g));
}

// Functions are placed in descending order of unassigned variables, each into the first
// mini-bucket that fits. When none fits, a new mini-bucket numbered by the current count is
// created, so a function wider than iBound still gets one of its own.
void Bucket::partition(int iBound) {
    miniBuckets.clear();
    // Stable, so functions of equal size keep their list order.
    std::stable_sort(functions.begin(), functions.end(), [](const Function* a, const Function* b) {
        return a->unassignedCount() > b->unassignedCount();
    });
    for (Function* f : functions) {
        MiniBucket* target = nullptr;
        for (auto& mb : miniBuckets)
            if (mb->fits(*f, iBound)) {
                target = mb.get();
                break;
            }
        if (target == nullptr) {
            miniBuckets.push_back(
                std::make_unique<MiniBucket>(static_cast<int>(miniBuckets.size()), this));
            target = miniBuckets.back().get();
        }
        target->add(f);
    }
}

void Bucket::place(MiniBucket& from, std::unique_ptr<Function> g, int target) {
    // The mini-bucket keeps a borrowed pointer to its message, taken before ownership moves to the
    // receiving bucket.
    from.message = g.get();
    place(std::move(g), target);
}

void Bucket::place(std::unique_ptr<Function> g, int target) {
    // A constant message goes to target, the first position of the range. Any other message goes
    // to the bucket of its highest unassigned variable. Example: unassigned scope variables at
    // positions 2 and 5 send it to bucket 5.
    int q = g->isConstant ? target : engine->targetPositionOf(*g);
    g->originPosition = position;
    g->targetPosition = q;
    engine->buckets[q]->receive(std::move(g));
}

void Bucket::processBucket(int combine, int elim, int iBound, bool resetAfter, int target,
                           Deadline* deadline) {
    Problem& p = *engine->problem;
    if (p.isEvidence(variable)) {
        // Messages appended by place() never land here (they go to lower
        // positions), so the list can be walked while placing.
        const int count = static_cast<int>(functions.size());
        // Evidence buckets build no mini-buckets. Each non-constant function is conditioned on the
        // evidence value and placed, while constant functions are only skipped.
        for (int i = 0; i < count; ++i) {
            Function* f = functions[i];
            if (f->isConstant) continue;
            place(engine->scaled(f, combine)->condition(variable, p.value[variable]), target);
        }
    } else {
        partition(iBound);
        // Moment matching, when tightens allows it, runs after partitioning and before any message
        // is computed.
        if (tightens(*engine, combine, elim)) matchMoments(*this, combine, false);
        for (auto& mb : miniBuckets) {
            // A deadline stop leaves the remaining mini-buckets without messages.
            if (engine->stopsNow(deadline)) break;
            place(*mb, mb->computeMessage(combine, elim), target);
        }
    }
    // Keeping the bucket (resetAfter false) preserves its messages for greedyWalk.
    if (resetAfter) reset();
}

void Bucket::processBucketFiltered(int combine, int elim, int iBound, const DomainFilter& domains,
                                   int target, Deadline* deadline) {
    // Evidence variables are not treated apart here; they are partitioned like any other variable,
    // and the bucket is always reset.
    partition(iBound);
    if (tightens(*engine, combine, elim)) matchMoments(*this, combine, false);
    for (auto& mb : miniBuckets) {
        if (engine->stopsNow(deadline)) break;
        place(*mb, mb->computeMessage(combine, elim, &domains), target);
    }
    reset();
}

const std::vector<Function*>& Bucket::scaledFunctions(int combine) {
    // Returns the member scratch_, which the next call overwrites.
    scratch_.clear();
    for (Function* f : functions) scratch_.push_back(engine->scaled(f, combine));
    return scratch_;
}

double Bucket::rootProfile(int combine, int elim, std::vector<double>& profile) {
    return valueProfile(*engine->problem, variable, scaledFunctions(combine), combine, elim,
                        profile);
}

double Bucket::rootProfileFiltered(int combine, int elim, std::vector<double>& profile,
                                   const DomainFilter& domains) {
    return valueProfile(*engine->problem, variable, scaledFunctions(combine), combine, elim,
                        profile, &domains);
}

double Bucket::problemFunctionsValue(int combine) {
    // Other combinations yield 0. Only model functions are combined, and each lives in exactly one
    // bucket, so summing this over a range counts each of them once.
    if (combine != kProduct && combine != kSum) return 0;
    double c = kScaledIdentity;
    for (Function* f : functions)
        if (f->isOriginal) c = combineScaled(c, engine->scaled(f, combine)->evaluate());
    return c;
}

// ---------------------------------------------------------------- BucketElimination

void BucketElimination::buildBuckets() {
    // Bucket i holds variable ordering[i]. A function with an empty scope gets best = -1 and goes
    // into no bucket.
    Problem& p = *problem;
    buckets.clear();
    for (int i = 0; i < p.numVars; ++i)
        buckets.push_back(std::make_unique<Bucket>(i, p.ordering[i], this));
    // Each function goes to the bucket of its scope variable of highest
    // position; walking the function list in order keeps that order inside
    // every bucket.
    for (auto& f : p.functions) {
        int best = -1;
        for (int v : f->scope) best = std::max(best, p.position[v]);
        if (best >= 0) buckets[best]->functions.push_back(f.get());
        f->isPlaced = false;
    }
    logCopies_.clear();
    logCopies_.resize(p.functions.size());
    for (auto& f : p.functions) {
        std::vector<double> table(f->table.size());
        for (size_t i = 0; i < table.size(); ++i) table[i] = toScaled(kProduct, f->table[i]);
        auto copy = std::make_unique<Function>(f->id, f->scope, std::move(table));
        copy->kind = f->kind;
        copy->isConstant = f->isConstant;
        copy->setOwner(&p);
        // Copies are indexed by function id; at() throws if an id is not below the number of
        // functions.
        logCopies_.at(static_cast<size_t>(f->id)) = std::move(copy);
    }
}

void BucketElimination::resetAll() {
    for (auto& b : buckets) b->reset();
}

int BucketElimination::targetPositionOf(const Function& g) const {
    const Problem& p = *problem;
    // Assigned variables are ignored, so a conditioned message drops to its highest unassigned
    // variable, or to position 0 when none remains.
    int q = 0;
    for (int v : g.scope)
        if (p.value[v] < 0) q = std::max(q, p.position[v]);
    return q;
}

void BucketElimination::eliminateDown(int combine, int elim, int iBound, bool resetAfter, int first,
                                      int last, Deadline* deadline) {
    // Processes positions last down to first + 1; first is left for rootProfile. Example: first 0
    // and last 3 process 3, 2 and 1.
    for (int pos = last; pos > first && !stopsBefore(deadline, *buckets[pos]); --pos)
        buckets[pos]->processBucket(combine, elim, iBound, resetAfter, first, deadline);
}

double BucketElimination::runRangeScaled(int combine, int elim, int iBound, bool resetAfter,
                                         int first, int last, std::vector<double>* profile,
                                         Deadline* deadline) {
    eliminateDown(combine, elim, iBound, resetAfter, first, last, deadline);
    // Without a caller profile, the root profile goes into rootScratch_ and is not returned.
    std::vector<double>& out = profile != nullptr ? *profile : rootScratch_;
    double result = buckets[first]->rootProfile(combine, elim, out);
    if (resetAfter) buckets[first]->reset();
    return result;
}

double BucketElimination::runRangeFilteredScaled(int combine, int elim, int iBound, int first,
                                                 int last, const DomainFilter& domains,
                                                 Deadline* deadline) {
    for (int pos = last; pos > first && !stopsBefore(deadline, *buckets[pos]); --pos)
        buckets[pos]->processBucketFiltered(combine, elim, iBound, domains, first, deadline);
    // The filtered run always resets the root, and its profile goes to scratchProfile_ and is not
    // returned.
    double result = buckets[first]->rootProfileFiltered(combine, elim, scratchProfile_, domains);
    buckets[first]->reset();
    return result;
}

void BucketElimination::greedyWalk(int combine, int elim, int first, int last, double& greedyValue,
                                   std::vector<int>& solution) {
    Problem& p = *problem;
    // Ascending positions mean every variable of bucket j below position j is already assigned
    // when its profile is computed. An evidence variable's value is passed to bestValue, and -1
    // otherwise. The saved assignment is restored at the end; only solution keeps the choices.
    savedValues_ = p.value;
    greedyValue = kScaledIdentity;
    for (int j = first; j <= last; ++j) {
        Bucket& b = *buckets[j];
        const int x_j = b.variable;
        b.rootProfile(combine, elim, scratchProfile_);
        int x = bestValue(scratchProfile_, elim, p.isEvidence(x_j) ? p.value[x_j] : -1);
        if (x < 0) x = 0;  // no strictly better entry: any value is as good
        p.value[x_j] = x;
        solution[x_j] = x;
        greedyValue = combineScaled(greedyValue, b.problemFunctionsValue(combine));
    }
    p.value = savedValues_;
}

double BucketElimination::runRangeGreedyScaled(int combine, int elim, int iBound, bool resetAfter,
                                               int first, int last, std::vector<double>* profile,
                                               double& greedyValue, std::vector<int>& solution,
                                               Deadline* deadline) {
    // Buckets are not reset during elimination because greedyWalk reads their messages. The reset
    // afterwards covers the whole range, including first.
    eliminateDown(combine, elim, iBound, false, first, last, deadline);
    std::vector<double>& out = profile != nullptr ? *profile : rootScratch_;
    double result = buckets[first]->rootProfile(combine, elim, out);
    greedyWalk(combine, elim, first, last, greedyValue, solution);
    if (resetAfter)
        for (int pos = last; pos >= first; --pos) buckets[pos]->reset();
    return result;
}

double BucketElimination::greedyAssignmentScaled(int combine, int elim, int first, int last,
                                                 std::vector<int>& solution) {
    // No elimination runs here; the walk uses whatever messages the buckets hold at the time.
    double greedyValue = 0;
    greedyWalk(combine, elim, first, last, greedyValue, solution);
    return greedyValue;
}

// ---------------------------------------------------------------- model-scale views

void profileFromScaled(int combine, std::vector<double>* profile) {
    if (profile == nullptr) return;
    // A null profile is a no-op; otherwise entries are converted in place.
    for (double& e : *profile) e = fromScaled(combine, e);
}

double BucketElimination::runRange(int combine, int elim, int iBound, bool resetAfter, int first,
                                   int last, std::vector<double>* profile, Deadline* deadline) {
    const double v =
        runRangeScaled(combine, elim, iBound, resetAfter, first, last, profile, deadline);
    // Only the profile the caller passed is converted; rootScratch_ stays scaled.
    profileFromScaled(combine, profile);
    return fromScaled(combine, v);
}

double BucketElimination::runRangeFiltered(int combine, int elim, int iBound, int first, int last,
                                           const DomainFilter& domains, Deadline* deadline) {
    return fromScaled(
        combine, runRangeFilteredScaled(combine, elim, iBound, first, last, domains, deadline));
}

double BucketElimination::runRangeGreedy(int combine, int elim, int iBound, bool resetAfter,
                                         int first, int last, std::vector<double>* profile,
                                         double& greedyValue, std::vector<int>& solution,
                                         Deadline* deadline) {
    const double v = runRangeGreedyScaled(combine, elim, iBound, resetAfter, first, last, profile,
                                          greedyValue, solution, deadline);
    profileFromScaled(combine, profile);
    greedyValue = fromScaled(combine, greedyValue);
    return fromScaled(combine, v);
}

double BucketElimination::greedyAssignment(int combine, int elim, int first, int last,
                                           std::vector<int>& solution) {
    return fromScaled(combine, greedyAssignmentScaled(combine, elim, first, last, solution));
}

void distributeFunctions(Problem& p) {
    // The engine is created once per problem. Each call rebuilds every bucket, and the old buckets
    // return their message tables on destruction.
    if (!p.buckets) p.buckets = std::make_unique<BucketElimination>(&p);
    p.buckets->buildBuckets();
}
