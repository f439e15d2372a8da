// The pseudo-tree file: the node count, the variables in node order, then one
// record per node "variable parent-or--1 childCount children...", every
// number after the first line followed by a space, and a final empty line.

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "structure/pseudo_tree.h"

void PseudoTree::writeTree(std::ostream& out) const {
    out << nodes.size() << std::endl;
    for (const auto& node : nodes) out << node->variable << ' ';
    out << std::endl;
    for (const auto& node : nodes) {
        out << node->variable << ' ' << (node->parent ? node->parent->variable : -1) << ' '
            << node->children.size() << ' ';
        for (const PseudoTreeNode* child : node->children) out << child->variable << ' ';
        out << std::endl;
    }
    out << std::endl;
}

bool PseudoTree::writeTreeFile(const std::string& path) const {
    std::ofstream out(path, std::ios::trunc);
    if (!out) return false;
    writeTree(out);
    return static_cast<bool>(out);
}

namespace {

// Whitespace-separated integers; the first problem becomes a one-line message.
class TreeFileScanner {
  public:
    TreeFileScanner(std::istream& in, const std::string& path) : in_(in), path_(path) {}

    bool next(int& x) {
        if (in_ >> x) return true;
        return fail(in_.eof() ? "truncated" : "expected a number");
    }
    bool fail(const std::string& what) {
        message = "tree file " + path_ + ": " + what;
        return false;
    }

    std::string message;

  private:
    std::istream& in_;
    const std::string& path_;
};

// A tree file as read, in node indices (line-2 order). Variables are
// distinct and lie in 0..N-1, which bounds every array by the file's size.
struct TreeFileContents {
    std::vector<int> variables;
    std::vector<int> indexOf;  // variable -> node index
    std::vector<int> parent;   // node index -> parent node index, -1 for none
    std::vector<std::vector<int>> children;
};

bool readVariables(TreeFileScanner& scan, TreeFileContents& t) {
    int n;
    if (!scan.next(n)) return false;
    if (n < 0) return scan.fail("negative node count " + std::to_string(n));
    for (int i = 0; i < n; ++i) {
        int v;
        if (!scan.next(v)) return false;
        if (v < 0 || v >= n)
            return scan.fail("variable " + std::to_string(v) + " is not in 0.." +
                             std::to_string(n - 1));
        t.variables.push_back(v);
    }
    t.indexOf.assign(n, -1);
    for (int i = 0; i < n; ++i) {
        const int v = t.variables[i];
        if (t.indexOf[v] >= 0) return scan.fail("variable " + std::to_string(v) + " listed twice");
        t.indexOf[v] = i;
    }
    return true;
}

// Reads a variable that must be one of the listed ones (or -1 when allowed)
// and stores its node index.
bool readListed(TreeFileScanner& scan, const TreeFileContents& t, bool allowNone, int& index) {
    int v;
    if (!scan.next(v)) return false;
    if (allowNone && v == -1) {
        index = -1;
        return true;
    }
    if (v < 0 || v >= static_cast<int>(t.indexOf.size()))
        return scan.fail("variable " + std::to_string(v) + " is not among the listed variables");
    index = t.indexOf[v];
    return true;
}

bool readRecords(TreeFileScanner& scan, TreeFileContents& t) {
    const int n = static_cast<int>(t.variables.size());
    t.parent.assign(n, -1);
    t.children.assign(n, {});
    std::vector<char> seen(n, 0);
    for (int r = 0; r < n; ++r) {
        int x, p, k;
        if (!readListed(scan, t, false, x)) return false;
        if (seen[x]) return scan.fail("node " + std::to_string(t.variables[x]) + " listed twice");
        seen[x] = 1;
        if (!readListed(scan, t, true, p) || !scan.next(k)) return false;
        if (k < 0 || k > n)
            return scan.fail("child count " + std::to_string(k) + " of node " +
                             std::to_string(t.variables[x]) + " is not in 0.." + std::to_string(n));
        t.parent[x] = p;
        for (int i = 0; i < k; ++i) {
            int c;
            if (!readListed(scan, t, false, c)) return false;
            t.children[x].push_back(c);
        }
    }
    return true;
}

// Parents and children must describe the same single tree: every child
// names its lister as parent and is listed once, every parent lists its
// child, one node has no parent and every node hangs below it.
bool checkShape(TreeFileScanner& scan, const TreeFileContents& t, int& root) {
    const int n = static_cast<int>(t.variables.size());
    auto name = [&](int i) { return std::to_string(t.variables[i]); };
    std::vector<char> listed(n, 0);
    for (int x = 0; x < n; ++x)
        for (int c : t.children[x]) {
            if (listed[c]) return scan.fail("node " + name(c) + " is listed as a child twice");
            if (t.parent[c] != x)
                return scan.fail("node " + name(c) + " is listed as a child of " + name(x) +
                                 " but its parent is " +
                                 (t.parent[c] < 0 ? std::string("-1") : name(t.parent[c])));
            listed[c] = 1;
        }
    root = -1;
    for (int x = 0; x < n; ++x) {
        if (t.parent[x] >= 0 && !listed[x])
            return scan.fail("node " + name(x) + " is not among the children of its parent " +
                             name(t.parent[x]));
        if (t.parent[x] < 0) {
            if (root >= 0)
                return scan.fail("nodes " + name(root) + " and " + name(x) +
                                 " both have no parent");
            root = x;
        }
    }
    if (n > 0 && root < 0) return scan.fail("no node without a parent");
    std::vector<int> stack;
    if (root >= 0) stack.push_back(root);
    int reached = 0;
    while (!stack.empty()) {
        const int x = stack.back();
        stack.pop_back();
        ++reached;
        for (int c : t.children[x]) stack.push_back(c);
    }
    if (reached != n) return scan.fail("some nodes are not below the root");
    return true;
}

}  // namespace

bool PseudoTree::readTreeFile(const std::string& path, std::string* error) {
    clear();
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open tree file " + path;
        return false;
    }
    TreeFileScanner scan(in, path);
    TreeFileContents t;
    int rootIndex = -1;
    if (!readVariables(scan, t) || !readRecords(scan, t) || !checkShape(scan, t, rootIndex)) {
        if (error) *error = scan.message;
        return false;
    }

    addNodes(t.variables);
    for (size_t x = 0; x < nodes.size(); ++x) {
        PseudoTreeNode* node = nodes[x].get();
        node->parent = t.parent[x] < 0 ? nullptr : nodes[t.parent[x]].get();
        for (int c : t.children[x]) node->children.push_back(nodes[c].get());
    }
    setNodeTypes();
    if (rootIndex >= 0) root = nodes[rootIndex].get();
    setDepthsFromRoot();
    return true;
}
