// scripts/plot-summary: summary files of every kind in, a PNG of the asked
// size out; files that are no summaries are refused with one line. Unfinished
// solves show as hollow points under a marked time limit, and the legend
// stays inside the figure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("plot_summary"));

// Runs the plot-summary script from the scripts directory beside TOLVANE_EXAMPLES_DIR with the
// given arguments; every test reads the exit status and standard error from the returned
// ProgramRun.
ProgramRun plotSummary(const std::vector<std::string>& arguments) {
    return runProgram(std::string(TOLVANE_EXAMPLES_DIR) + "/../scripts/plot-summary", arguments);
}

// Width and height as read from a PNG header; valid stays false, and both sizes stay zero, when
// the bytes do not start like a PNG.
struct PngSize {
    bool valid = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Reads four bytes starting at `at` as an unsigned big-endian number, the byte order PNG uses; the
// caller must make sure at+4 bytes exist, so bytes 00 00 03 E8 give 1000.
uint32_t bigEndian(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // The cast to unsigned char keeps bytes above 0x7F from sign-extending into the upper bits
    // before they are or-ed in.
    for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

// The size in the IHDR chunk, which a PNG file has first after its signature.
PngSize pngSize(const std::string& name) {
    const std::string bytes = readFile(name);
    PngSize size;
    // Thirty-three bytes are the 8-byte PNG signature plus an IHDR chunk of 4 length bytes, 4 type
    // bytes, 13 data bytes and a 4-byte CRC, so checking the size first keeps every read below in
    // range; the length field at offset 8 must then be 13.
    if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0 || bigEndian(bytes, 8) != 13)
        return size;
    size.valid = true;
    // Width and height are the first two four-byte fields of the IHDR data, at offsets 16 and 20.
    size.width = bigEndian(bytes, 16);
    size.height = bigEndian(bytes, 20);
    return size;
}

void expectPng(const std::string& name, uint32_t width, uint32_t height) {
    const PngSize size = pngSize(name);
    // A failed ASSERT returns only from this helper, so the two size checks are skipped rather
    // than compared against the zero defaults, while the calling test goes on.
    ASSERT_TRUE(size.valid) << name << " is no PNG image";
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, height);
}

// An experiment summary as the depth-first experiment writes it.
const char kExperiment[] =
    "\nAverage induced width:  3.00\nAverage pseudo-tree height:  6.00\nNumber of instances: 2"
    "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n\n"
    "\nib,\tcb,\tcs,\ttime,\tmbe,\tnodes,\tsolved\tmemory"
    "\n2,\t0,\t1,\t       1.5,\t         0,\t       300,\t2\t0.0000"
    "\n4,\t0,\t1,\t       0.5,\t       0.1,\t        20,\t2\t0.0000\n"
    "\ni,\tcs,\tib,\tcb,\tw,\th,\ttime,\tmbe,\tnodes,\tcost,\tsolved"
    "\n0,\t1,\t2,\t0,\t3,\t6,\t         1,\t         0,\t       100,\t      -2.5,\t1,\t0.0000"
    "\n0,\t1,\t4,\t0,\t3,\t6,\t       0.5,\t       0.1,\t        20,\t      -2.5,\t1,\t0.0000"
    "\n1,\t1,\t2,\t0,\t3,\t6,\t         2,\t         0,\t       500,\t      -1.5,\t1,\t0.0000"
    "\n1,\t1,\t4,\t0,\t3,\t6,\t       0.5,\t       0.1,\t        20,\t      -1.5,\t1,\t0.0000";

// From-file summaries: a depth-first one over two cache bounds and a
// best-first one with a memory stop.
const char kDepthFirstFile[] =
    "\nAverage induced width: 4\nAverage pseudo-tree height: 7\nNumber of instances: 1"
    "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n"
    "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
    "\n4,\t2,\t0,\t4,\t7,\t      0.01,\t     0.001,\t      1000,\t  -3.20412,\t1"
    "\n4,\t2,\t5,\t4,\t7,\t      0.01,\t    0.0005,\t       400,\t  -3.20412,\t1"
    "\n4,\t6,\t0,\t4,\t7,\t       0.1,\t      0.05,\t        12,\t  -3.20412,\t1"
    "\n4,\t6,\t5,\t4,\t7,\t       0.1,\t      0.05,\t        12,\t  -3.20412,\t1\n";
// The best-first header has no cb column, and its first row stops after 1 s with solved 0 and an
// extra trailing field for the memory stop.
const char kBestFirstFile[] =
    "\nAverage induced width:  4.00\nAverage pseudo-tree height:  7.00\nNumber of instances: 1"
    "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n"
    "\na,\tib,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
    "\n9,\t2,\t4,\t7,\t         1,\t         1,\t      5000,\t         0,\t0,\tout of memory"
    "\n9,\t6,\t4,\t7,\t      0.02,\t      0.02,\t        15,\t  -3.20412,\t1";

// With no -o, width or height given, the image takes the text file's name with .png and the
// default size of 1000 by 450; removing that PNG first makes sure the one checked was written by
// this run.
TEST(PlotSummary, OneExperimentAtTheDefaultSize) {
    std::ofstream("summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.txt") << kExperiment;
    std::remove("summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.png");
    const ProgramRun run = plotSummary({"summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    expectPng("summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.png", 1000, 450);
}

// The experiment, depth-first and best-first kinds in one call, with the size and output name
// given explicitly.
TEST(PlotSummary, FilesOfEveryKindTogether) {
    std::ofstream("summary_exp.txt") << kExperiment;
    std::ofstream("summary_net_A4.txt") << kDepthFirstFile;
    std::ofstream("summary_net_A9.txt") << kBestFirstFile;
    const ProgramRun run =
        plotSummary({"--width", "640", "--height", "360", "-o", "all.png", "summary_exp.txt",
                     "summary_net_A4.txt", "summary_net_A9.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    expectPng("all.png", 640, 360);
}

// A depth-first summary whose first i-bound timed out at 60 s.
const char kTimedOutFile[] =
    "\nAverage induced width: 4\nAverage pseudo-tree height: 7\nNumber of instances: 1"
    "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n"
    "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
    "\n4,\t2,\t0,\t4,\t7,\t      60.1,\t        60,\t   1000000,\t  -3.20412,\t0"
    "\n4,\t4,\t0,\t4,\t7,\t        20,\t        20,\t     40000,\t  -3.20412,\t1"
    "\n4,\t6,\t0,\t4,\t7,\t       0.1,\t      0.05,\t        12,\t  -3.20412,\t1\n";

// Runs a check of the figure that the script's module draws: Python lines
// with `figure` (plot_summary.figure) at hand; what they print comes back.
ProgramRun checkFigure(const std::string& lines) {
    // The script puts the scripts directory first on sys.path and defines artists(fig, gid) to
    // collect every line, on every axes, tagged with that gid; the caller's lines are appended and
    // run after these definitions.
    std::ofstream("check_figure.py")
        << "import sys\nsys.path.insert(0, '" << TOLVANE_EXAMPLES_DIR << "/../scripts')\n"
        << "from plot_summary import figure\n"
        << "def artists(fig, gid):\n"
        << "    return [l for ax in fig.axes for l in ax.get_lines() if l.get_gid() == gid]\n"
        << lines;
    // The interpreter path is fixed; callers compare whatever the checks print against run.out.
    return runProgram("/usr/bin/python3", {"check_figure.py"});
}

TEST(PlotSummary, UnfinishedSolvesAreHollowUnderTheTimeLimit) {
    std::ofstream("summary_timed_out.txt") << kTimedOutFile;
    std::ofstream("summary_net_A4.txt") << kDepthFirstFile;
    std::ofstream("summary_net_A9.txt") << kBestFirstFile;
    // Through the script first: it installs matplotlib when it is missing.
    ASSERT_EQ(plotSummary({"-o", "timed_out.png", "summary_timed_out.txt"}).status, 0);
    expectPng("timed_out.png", 1000, 450);
    // Each show call passes its limit as the fifth argument of figure and prints the sorted hollow
    // points with the y data of each time-limit line; the third call shows that a limit of 100.0
    // moves the marked line while the hollow points keep their measured 60 s.
    const ProgramRun run = checkFigure(
        "def show(paths, limit=None):\n"
        "    fig = figure(paths, 1000, 450, None, limit)\n"
        "    hollow = sorted((x, y) for l in artists(fig, 'unfinished')\n"
        "                    for x, y in zip(l.get_xdata(), l.get_ydata()))\n"
        "    limits = [list(l.get_ydata()) for l in artists(fig, 'time-limit')]\n"
        "    print(hollow, limits)\n"
        "show(['summary_timed_out.txt'])\n"
        "show(['summary_net_A4.txt'])\n"
        "show(['summary_timed_out.txt'], 100.0)\n"
        "show(['summary_net_A9.txt'])\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // Time and nodes of the timed-out i-bound; the memory stop of the
    // best-first file is unfinished but shows no time limit.
    EXPECT_EQ(run.out,
              "[(2, 60.0), (2, 1000000.0)] [[60.0, 60.0]]\n"
              "[] []\n"
              "[(2, 60.0), (2, 1000000.0)] [[100.0, 100.0]]\n"
              "[(2, 1.0), (2, 5000.0)] []\n");
}

// Fourteen copies of the timed-out summary give fourteen curves plus the hollow-point and
// time-limit entries; drawing the canvas first gives the legend a window extent to compare against
// the figure's bbox, at the default size and at a smaller one.
TEST(PlotSummary, LegendStaysInsideTheFigure) {
    std::string names;
    for (int k = 1; k <= 14; ++k) {
        // Long file names widen the legend entries, which makes it harder for the legend to fit.
        const std::string name = "summary_a_rather_long_network_name_" + std::to_string(k) + ".txt";
        std::ofstream(name) << kTimedOutFile;
        names += "'" + name + "', ";
    }
    // The legend is looked up on the third axes of the figure only.
    const ProgramRun run = checkFigure(
        "for width, height in ((1000, 450), (640, 360)):\n"
        "    fig = figure([" +
        names +
        "], width, height, None)\n"
        "    fig.canvas.draw()\n"
        "    legend = fig.axes[2].get_legend()\n"
        "    box = legend.get_window_extent(fig.canvas.get_renderer())\n"
        "    print(len(legend.get_texts()), box.x0 >= 0 and box.y0 >= 0 and\n"
        "          box.x1 <= fig.bbox.x1 and box.y1 <= fig.bbox.y1)\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // Fourteen curves, the hollow points and the time limit.
    EXPECT_EQ(run.out, "16 True\n16 True\n");
}

// Four kinds of refusal: text with no table, rows shorter than their header, a word in the time
// column, and a file that does not exist.
TEST(PlotSummary, RefusesWhatIsNoSummary) {
    std::ofstream("notes.txt") << "no table here\n";
    std::ofstream("short_rows.txt") << "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
                                       "\n4,\t2,\t0\n";
    std::ofstream("bad_number.txt")
        << "\ni,\tib,\tcb,\tw,\th,\ttime,\tnodes,\tcost,\tsolved\tmemory"
           "\n1,\t2,\t0,\t3,\t4,\tfast,\t10,\t0.5,\t1,\t0.0000";
    for (const char* file : {"notes.txt", "short_rows.txt", "bad_number.txt", "missing.txt"}) {
        SCOPED_TRACE(file);
        // Removing refused.png before each run lets the last check show that this run wrote no
        // image.
        std::remove("refused.png");
        const ProgramRun run = plotSummary({"-o", "refused.png", file});
        EXPECT_EQ(run.status, 1);
        // rfind at position 0 checks that the message starts with the script's prefix, and
        // counting newlines checks that it is exactly one line.
        EXPECT_EQ(run.err.rfind("plot-summary: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::ifstream("refused.png").good());
    }
}

}  // namespace
