// QuorCLInfo with every OpenCL query of a report failed in turn: a failed
// enumeration reports nothing of what it enumerates, a failed query leaves
// its one cell empty, a failed list of work-item sizes gives 1506; nothing is
// printed, nothing is kept, and the next report is whole again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "FaultInjection.h"
#include "ReliabilityTest.h"

namespace reliability {
namespace {

// A report with nothing failed serves as the reference: its call counts yield the points to fail,
// and its call log records what each query asked. For every point the test arms one failure, runs
// the operation in a fresh data folder, reads both waves into a Report and compares that with the
// reference cell by cell. For a device query, the logged parameter gives the row label and the
// logged device gives the column, which together name the cell expected to change. A second run in
// another fresh folder must then match the reference.
constexpr int kDeviceRows = 28;

// Row label of each device query.
const std::map<long long, std::string> kRowOfQuery = {
    {CL_DEVICE_TYPE, "Type"},
    {CL_DEVICE_NAME, "Name"},
    {CL_DEVICE_VERSION, "Version"},
    {CL_DEVICE_AVAILABLE, "Availability"},
    {CL_DEVICE_HOST_UNIFIED_MEMORY, "Host Unified Memory"},
    {CL_DEVICE_GLOBAL_MEM_SIZE, "Global Mem Size"},
    {CL_DEVICE_MAX_MEM_ALLOC_SIZE, "Max Mem Alloc"},
    {CL_DEVICE_LOCAL_MEM_TYPE, "Local Mem Type"},
    {CL_DEVICE_LOCAL_MEM_SIZE, "Local Mem Size"},
    {CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, "Max Constant Buffer Size"},
    {CL_DEVICE_MAX_COMPUTE_UNITS, "Max Compute Units"},
    {CL_DEVICE_MAX_WORK_ITEM_SIZES, "Max Work Item Sizes"},
    {CL_DEVICE_MAX_WORK_GROUP_SIZE, "Max Work Group Size"},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR, "Preferred Vector Width Char"},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT, "Preferred Vector Width Short"},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, "Preferred Vector Width Int"},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG, "Preferred Vector Width Long"},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT, "Preferred Vector Width Float"},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE, "Preferred Vector Width Double"},
    {CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF, "Preferred Vector Width Half"},
    {CL_DEVICE_IMAGE_SUPPORT, "Supports Images"},
    {CL_DEVICE_IMAGE2D_MAX_HEIGHT, "Image2D Max Height"},
    {CL_DEVICE_IMAGE2D_MAX_WIDTH, "Image2D Max Width"},
    {CL_DEVICE_IMAGE3D_MAX_DEPTH, "Image3D Max Depth"},
    {CL_DEVICE_IMAGE3D_MAX_HEIGHT, "Image3D Max Height"},
    {CL_DEVICE_IMAGE3D_MAX_WIDTH, "Image3D Max Width"},
    {CL_DEVICE_EXTENSIONS, "Supported Extensions"},
};

// Ordered by wave, then row, then column, so it can key the map in Report and lists of cells come
// out in that order.
struct Cell {
    std::string wave;
    QIndex row, column;
    bool operator<(const Cell& o) const {
        return std::tie(wave, row, column) < std::tie(o.wave, o.row, o.column);
    }
    // Needed to compare whole vectors of cells, as the check of a failed device query does.
    bool operator==(const Cell& o) const {
        return std::tie(wave, row, column) == std::tie(o.wave, o.row, o.column);
    }
};
std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << c.wave << "[" << c.row << "][" << c.column << "]";
}

// Every cell of the two report waves of platform 0, with the waves' shapes.
struct Report {
    std::map<Cell, std::string> cells;
    std::vector<QIndex> platformDims, deviceDims;  // empty: no such wave
    // Indexed by row; stays empty when there is no device wave.
    std::vector<std::string> deviceLabels;
};

class InfoFaultSweep : public ReliabilityTest {
protected:
    // Labels are read for a fixed 28 rows, whatever the wave's real shape, so the shape has to be
    // checked separately through deviceDims.
    Report report() const {
        Report r;
        readWave("M_OpenCLPlatforms", &r, &r.platformDims);
        readWave("M_OpenCLDevices0", &r, &r.deviceDims);
        if (Handle devices = host.wave("M_OpenCLDevices0"))
            for (int row = 0; row < kDeviceRows; ++row)
                r.deviceLabels.push_back(host.dimensionLabel(devices, 0, row));
        return r;
    }

    // Cells whose text differs between the two reports of the same shape.
    static std::vector<Cell> differences(const Report& a, const Report& b) {
        // Only the cells of a are walked: one missing from b counts as different, but one found
        // only in b goes unnoticed. Callers therefore pass the whole report first.
        std::vector<Cell> cells;
        for (const auto& [cell, text] : a.cells)
            if (b.cells.count(cell) == 0 || b.cells.at(cell) != text) cells.push_back(cell);
        return cells;
    }

    // Looks the row up by its text, so the table of queries needs no row numbers. Gives -1 when no
    // row has the label; the caller must check before using it as a row.
    int labelledRow(const Report& r, const std::string& label) const {
        for (std::size_t row = 0; row < r.deviceLabels.size(); ++row)
            if (r.deviceLabels[row] == label) return static_cast<int>(row);
        return -1;
    }

private:
    void readWave(const std::string& name, Report* r, std::vector<QIndex>* dims) const {
        Handle wave = host.wave(name);
        // Returning early leaves dims empty and adds no cells, which is how a missing wave differs
        // from one whose cells are empty.
        if (wave == nullptr) return;
        *dims = host.waveInfo(wave).dims;
        // The wave's name becomes part of the key, so cells at the same row and column of the two
        // waves do not overwrite each other.
        for (const auto& [at, text] : ReadTextCells(host, name))
            r->cells[{name, at.first, at.second}] = text;
    }
};

TEST_F(InfoFaultSweep, everyQueryFailedInTurn) {
    enterFreshDataFolder();
    ASSERT_EQ(run("QuorCLInfo"), 0);
    const Report whole = report();
    const RunCalls calls = InjectionPointsOf(cltest::callCounts());
    const std::vector<cltest::CallRecord> normalLog = cltest::callLog();
    ASSERT_TRUE(calls.unknown.empty()) << "no failure status for " << calls.unknown.front();
    // Two rows by one column per platform: with a single platform the shape is {2, 1}.
    ASSERT_EQ(whole.platformDims,
              (std::vector<QIndex>{2, static_cast<QIndex>(cltest::realPlatforms().size())}));
    ASSERT_EQ(whole.deviceDims.at(0), kDeviceRows);
    // The position of a device in this list is taken as its column in the device wave.
    const std::vector<cl_device_id> devices = cltest::realDevices(cltest::realPlatforms().at(0));

    for (const InjectionPoint& point : calls.points) {
        SCOPED_TRACE(::testing::Message() << point);
        // Counting starts again here, so the n-th call of this run corresponds to the n-th call in
        // the log of the normal run.
        cltest::reset();
        cltest::failCall(point.function, point.nth, point.status);
        enterFreshDataFolder();
        host.clearHistory();
        const int code = run("QuorCLInfo");
        const Report failed = report();

        if (point.function == "clGetPlatformIDs") {
            EXPECT_EQ(code, 0);
            // Without platforms the wave has one dimension only: two rows, hence the two empty
            // cells checked below.
            EXPECT_EQ(failed.platformDims, std::vector<QIndex>{2});
            for (const auto& [cell, text] : failed.cells) EXPECT_EQ(text, "") << cell;
            EXPECT_EQ(failed.cells.size(), 2u);
            EXPECT_TRUE(failed.deviceDims.empty()) << "no device wave";
        } else if (point.function == "clGetDeviceIDs") {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(failed.platformDims, whole.platformDims);
            // The device wave still exists with its 28 labelled rows, but has no column dimension.
            // The platform wave must be unchanged.
            EXPECT_EQ(failed.deviceDims, std::vector<QIndex>{kDeviceRows});
            EXPECT_EQ(failed.deviceLabels, whole.deviceLabels);
            for (const Cell& cell : differences(whole, failed))
                EXPECT_EQ(cell.wave, "M_OpenCLDevices0") << cell;
        } else if (point.function == "clGetPlatformInfo") {
            EXPECT_EQ(code, 0);
            const std::vector<Cell> changed = differences(whole, failed);
            // A cell that was already empty in the normal report would not show up as a
            // difference, so this also requires the failed cell to have had text there.
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_EQ(changed[0].wave, "M_OpenCLPlatforms");
            EXPECT_EQ(failed.cells.at(changed[0]), "");
        } else if (point.function == "clGetDeviceInfo") {
            // The arguments come from the normal run's log: up to the failure both runs make the
            // same calls.
            const cltest::CallRecord& query =
                normalLog.at(IndexOfCall(normalLog, "clGetDeviceInfo", point.nth));
            const long long param = query.fields.at("param");
            QIndex column = 0;
            // If no device matches, column ends at devices.size(), one past the last real column,
            // and the comparison of cells below fails.
            while (column < static_cast<QIndex>(devices.size()) &&
                   cltest::addressOf(devices[column]) != query.fields.at("device"))
                ++column;
            ASSERT_EQ(kRowOfQuery.count(param), 1u) << "query " << param << " is no row";
            const int row = labelledRow(whole, kRowOfQuery.at(param));
            ASSERT_GE(row, 0);
            if (param == CL_DEVICE_MAX_WORK_ITEM_SIZES) {
                // The list is read element by element, range-checked.
                EXPECT_EQ(code, 1506);
                // Columns are filled one after another, each from the top down, so only cells from
                // the failed one onwards may differ. With the failure at row 11 of column 1, cell
                // [12][1] or [0][2] may differ, but [5][1] and [27][0] must not.
                for (const Cell& cell : differences(whole, failed))
                    EXPECT_TRUE(cell.wave == "M_OpenCLDevices0" && cell.column >= column &&
                                (cell.column > column || cell.row >= row))
                        << cell << " is before the failed row";
            } else {
                EXPECT_EQ(code, 0);
                const std::vector<Cell> changed = differences(whole, failed);
                // Comparing the whole list shows both that the right cell changed and that no
                // other did.
                EXPECT_EQ(changed, (std::vector<Cell>{{"M_OpenCLDevices0", row, column}}));
                EXPECT_EQ(failed.cells.at({"M_OpenCLDevices0", row, column}), "");
            }
        } else {
            ADD_FAILURE() << "no expectation for a failed " << point.function;
        }
        // These two hold for every kind of failure, including the one that returns 1506.
        EXPECT_EQ(printed(), "");
        EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});

        enterFreshDataFolder();
        // The layer is not reset before this run, so it follows directly on the failed one and
        // would show state left over from it.
        ASSERT_EQ(run("QuorCLInfo"), 0);
        const Report again = report();
        EXPECT_EQ(again.cells, whole.cells);
        EXPECT_EQ(again.deviceLabels, whole.deviceLabels);
    }

    PrintSweepFigures("QuorCLInfo", calls, cltest::ObjectCounts{});
}

}  // namespace
}  // namespace reliability
