// The wave services called directly on waves of a stand-in host. Every case
// runs on a wave whose record the module reads itself (marker 1) and on one
// made with another marker, which the module must hand to the host's callbacks;
// both must give the values the test wrote through the host.
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreHostTest.h"
#include "zeb/ZEBWaveAccess.h"

using namespace hosttest;
namespace hostabi = quorhost::abi;

namespace {

constexpr int16_t kUnknownMarker = 2;
// Marks output slots that a call must leave alone. ValueOf never returns it, and a double holds it
// exactly, so EXPECT_EQ can compare it.
constexpr double kUntouched = 1234.5;

int16_t MarkerOf(bool direct) { return direct ? hostabi::kDirectLayoutMarker : kUnknownMarker; }

std::string PathName(bool direct) { return direct ? "direct" : "callback"; }

// Values of value position k (complex: 2e real, 2e + 1 imaginary), each exact
// in its type, extremes first.
double ValueOf(int type, int k) {
    // Twelve entries serve 6 points of 2 parts each. Each is exact in a float: 16777215 is 2^24 -
    // 1, which still fits the 24-bit significand.
    static const double kFloat32[] = {1.5, -2.5, 0x1p100, 0.25, -1024, 0x1p-20,
                                      -12, 3, 7.75, -0.125, 65536, 16777215};
    static const double kFloat64[] = {0.1, -1e300, 4294967296.5, 1e-300, -7, 2.5,
                                      0x1p-1000, 123456789012345.0, -0.5, 9, 10, 11};
    // For int8, max is 127 and the list starts -1, -128, 127, 0, 1, -2. A real wave of 6 points
    // uses only these first six, so the extremes have to stand in front.
    auto signedValue = [k](double max) {
        const double v[] = {-1, -(max + 1), max, 0, 1, -2, 63, -64, 3, -3, max - 1, 2};
        return v[k];
    };
    // For uint8 the first six are 255, 0, 254, 1, 128, 127. Values with the top bit set, such as
    // 128, would come out negative if they were read as signed.
    auto unsignedValue = [k](double max) {
        const double v[] = {max, 0, max - 1, 1, 128, 127, 2, 3, max - 2, 5, 6, 7};
        return v[k];
    };
    // Dropping the complex bit lets a complex type share the table of its real type, so 0x11 uses
    // the int16 values just as 0x10 does.
    switch (type & ~hostabi::type::kComplex) {
        case hostabi::type::kFloat32: return kFloat32[k];
        case hostabi::type::kFloat64: return kFloat64[k];
        case hostabi::type::kInt8: return signedValue(127);
        case hostabi::type::kInt16: return signedValue(32767);
        case hostabi::type::kInt32: return signedValue(2147483647);
        case hostabi::type::kUInt8: return unsignedValue(255);
        case hostabi::type::kUInt16: return unsignedValue(65535);
        case hostabi::type::kUInt32: return unsignedValue(4294967295.0);
    }
    // A type without a table ends the test with an exception instead of a comparison against an
    // invented value.
    throw std::logic_error("not a numeric type");
}

struct NumericType {
    const char* name;
    int type;
};

// Each complex code is the real code plus 1, and each unsigned code is the signed one plus 0x40:
// int8 0x08, uint8 0x48, complexUInt8 0x49.
const NumericType kNumericTypes[] = {
    // name, type
    {"float32", 0x02}, {"complexFloat32", 0x03}, {"float64", 0x04}, {"complexFloat64", 0x05},
    {"int8", 0x08},    {"complexInt8", 0x09},    {"int16", 0x10},   {"complexInt16", 0x11},
    {"int32", 0x20},   {"complexInt32", 0x21},   {"uint8", 0x48},   {"complexUInt8", 0x49},
    {"uint16", 0x50},  {"complexUInt16", 0x51},  {"uint32", 0x60},  {"complexUInt32", 0x61},
};

}  // namespace

// ---- numeric reads of every type --------------------------------------------

class WaveAccess : public CoreHostTest {
protected:
    void expectStoredValuesRead(int type, bool direct);
};

// Fills a 3 x 2 wave through the host, reads it back through each service, then uses the callback
// log to prove which path served the reads. The values alone can't show that, because both paths
// must give the same ones.
void WaveAccess::expectStoredValuesRead(int type, bool direct) {
    const bool complex = (type & hostabi::type::kComplex) != 0;
    // Rows and columns differ in number so that swapped dimensions show up in the sizes and in the
    // element order.
    constexpr QIndex kRows = 3, kColumns = 2, kPoints = kRows * kColumns;
    Handle w = host.makeWave("w", type, {kRows, kColumns}, MarkerOf(direct));
    const int valuesPerPoint = complex ? 2 : 1;
    // Value position is e * valuesPerPoint + part, so complex element 4 takes positions 8 and 9,
    // while real element 4 takes position 4.
    for (QIndex e = 0; e < kPoints; ++e)
        for (int part = 0; part < valuesPerPoint; ++part)
            host.setNumericValue(w, e, ValueOf(type, static_cast<int>(e * valuesPerPoint + part)), part);
    // The callback counts at the end must cover only the reads below, so nothing logged during
    // setup may remain.
    host.clearCallbackLog();

    EXPECT_EQ(WaveType(w), type);
    EXPECT_EQ(WavePoints(w), kPoints);
    EXPECT_EQ(WaveData(w), host.waveData(w));
    int numDimensions = -1;
    QIndex sizes[11];
    EXPECT_EQ(MDGetWaveDimensions(w, &numDimensions, sizes), 0);
    EXPECT_EQ(numDimensions, 2);
    EXPECT_EQ(sizes[0], kRows);
    EXPECT_EQ(sizes[1], kColumns);

    for (QIndex c = 0; c < kColumns; ++c) {
        for (QIndex r = 0; r < kRows; ++r) {
            // The row index runs fastest: row 1 of column 1 is element 1 + 3 * 1 = 4.
            const QIndex e = r + kRows * c;
            SCOPED_TRACE("element " + std::to_string(e));
            const QIndex indices[2] = {r, c};
            double value[2] = {kUntouched, kUntouched};
            ASSERT_EQ(MDGetNumericWavePointValue(w, indices, value), 0);
            EXPECT_EQ(value[0], ValueOf(type, static_cast<int>(e * valuesPerPoint)));
            // A real wave must leave the imaginary slot unwritten, not set it to zero.
            EXPECT_EQ(value[1], complex ? ValueOf(type, static_cast<int>(e * 2 + 1)) : kUntouched);
        }
    }

    const int count = static_cast<int>(kPoints) * valuesPerPoint;
    // One slot more than the data needs, to catch a write past the end.
    std::vector<double> all(static_cast<std::size_t>(count) + 1, kUntouched);
    ASSERT_EQ(MDGetDPDataFromNumericWave(w, all.data()), 0);
    // Complex parts alternate in the output, real then imaginary, which is the same numbering
    // ValueOf uses.
    for (int k = 0; k < count; ++k) EXPECT_EQ(all[k], ValueOf(type, k)) << "value " << k;
    EXPECT_EQ(all[count], kUntouched) << "written past the last value";

    // Marker 1: not one callback. Any other marker: every query went to the host.
    const auto sent = CallbacksAbout(host, w);
    if (direct) {
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(sent.empty()) << sent.size() << " callbacks, first " << sent.front().number;
    } else {
        // One callback for each of the 6 point reads, and exactly one for each service called once
        // below. A service that fetched the type or the dimensions by an extra callback of its own
        // would raise those counts and fail here.
        EXPECT_EQ(CallbacksNumbered(host, hostabi::cb::kMDGetNumericWavePointValue).size(),
                  static_cast<std::size_t>(kPoints));
        for (int number : {hostabi::cb::kWaveType, hostabi::cb::kWavePoints, hostabi::cb::kWaveData,
                           hostabi::cb::kMDGetWaveDimensions, hostabi::cb::kMDGetDPDataFromNumericWave})
            EXPECT_EQ(CallbacksNumbered(host, number).size(), 1u) << "callback " << number;
    }
    EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
}

TEST_F(WaveAccess, everyNumericTypeReadsBackOnBothPaths) {
    for (const NumericType& t : kNumericTypes) {
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + ", " + PathName(direct));
            expectStoredValuesRead(t.type, direct);
            host.clearCallbackLog();
        }
    }
}

// ---- indices, refused kinds, dimensions ---------------------------------------

// A 3 x 4 signed 16-bit wave holding 10 r + c at row r, column c.
TEST_F(WaveAccess, indicesOutsideTheirDimensionGive414) {
    for (bool direct : {true, false}) {
        SCOPED_TRACE(PathName(direct));
        const int16_t marker = MarkerOf(direct);
        Handle w = host.makeWave("w", hostabi::type::kInt16, {3, 4}, marker);
        for (QIndex c = 0; c < 4; ++c)
            for (QIndex r = 0; r < 3; ++r) host.setNumericValue(w, r + 3 * c, 10.0 * r + c);

        double value[2] = {kUntouched, kUntouched};
        // The last valid corner is element 2 + 3 * 3 = 11 and holds 10 * 2 + 3 = 23.
        const QIndex last[2] = {2, 3};
        EXPECT_EQ(MDGetNumericWavePointValue(w, last, value), 0);
        EXPECT_EQ(value[0], 23.0);
        EXPECT_EQ(value[1], kUntouched);

        // One index at a time is just outside its range while the other is valid. {3, 0} would
        // compute to element 3, which exists as row 0 of column 1, so checking only the final
        // offset would miss it; each index needs its own check.
        const QIndex outside[][2] = {{3, 0}, {-1, 0}, {0, 4}, {0, -1}};
        for (const auto& indices : outside) {
            SCOPED_TRACE("{" + std::to_string(indices[0]) + ", " + std::to_string(indices[1]) + "}");
            double v[2] = {kUntouched, kUntouched};
            EXPECT_EQ(MDGetNumericWavePointValue(w, indices, v), 414);
            EXPECT_EQ(v[0], kUntouched);
            EXPECT_EQ(v[1], kUntouched);
        }
    }
}

TEST_F(WaveAccess, wavesWithoutNumericDataAreRefused) {
    for (bool direct : {true, false}) {
        SCOPED_TRACE(PathName(direct));
        const int16_t marker = MarkerOf(direct);
        struct Kind {
            int type;
            int code;
        };
        // The two kinds of refusal have different codes, 412 for text and 1252 for the other two,
        // and both paths must agree on them.
        for (const Kind& kind : {Kind{hostabi::type::kText, 412}, Kind{hostabi::type::kKind256, 1252},
                                 Kind{hostabi::type::kKind16384, 1252}}) {
            SCOPED_TRACE("type " + std::to_string(kind.type));
            Handle w = host.makeWave("w", kind.type, {2}, marker);
            // The type is still reported for a wave whose numeric reads are refused.
            EXPECT_EQ(WaveType(w), kind.type);
            const QIndex first[1] = {0};
            double value[2] = {kUntouched, kUntouched};
            EXPECT_EQ(MDGetNumericWavePointValue(w, first, value), kind.code);
            EXPECT_EQ(value[0], kUntouched);
            // Two slots for the points and one beyond them; a refused read may write to none of
            // the three.
            double all[3] = {kUntouched, kUntouched, kUntouched};
            EXPECT_EQ(MDGetDPDataFromNumericWave(w, all), kind.code);
            for (double v : all) EXPECT_EQ(v, kUntouched);
        }
    }
}

TEST_F(WaveAccess, dimensionsAreCountedAndTheSizeArrayCleared) {
    for (bool direct : {true, false}) {
        SCOPED_TRACE(PathName(direct));
        const int16_t marker = MarkerOf(direct);
        const std::vector<std::vector<QIndex>> shapes = {{7}, {3, 4}, {2, 3, 4, 5}};
        for (const auto& dims : shapes) {
            SCOPED_TRACE(std::to_string(dims.size()) + " dimensions");
            Handle w = host.makeWave("w", hostabi::type::kFloat32, dims, marker);
            int numDimensions = -1;
            QIndex sizes[11];
            // Starting from -1 shows that the call itself writes the zeros after the last
            // dimension, through all 11 entries.
            for (QIndex& s : sizes) s = -1;
            EXPECT_EQ(MDGetWaveDimensions(w, &numDimensions, sizes), 0);
            EXPECT_EQ(numDimensions, static_cast<int>(dims.size()));
            for (std::size_t d = 0; d < 11; ++d)
                EXPECT_EQ(sizes[d], d < dims.size() ? dims[d] : 0) << "entry " << d;

            // The size array may be null when only the count is wanted. The reset keeps the first
            // call's count from passing for the second's.
            numDimensions = -1;
            EXPECT_EQ(MDGetWaveDimensions(w, &numDimensions, nullptr), 0);
            EXPECT_EQ(numDimensions, static_cast<int>(dims.size()));
        }
    }
}

// ---- direct reads only ---------------------------------------------------------

// A zero-point wave's record has no used dimension (the host's callback would
// report one of size 0).
TEST_F(WaveAccess, zeroPointWaveHasNoDimension) {
    Handle w = host.makeWave("w", hostabi::type::kFloat64, {});
    int numDimensions = -1;
    QIndex sizes[11];
    // The same start values as above, so the zeros expected below have to be written by the call.
    for (QIndex& s : sizes) s = -1;
    EXPECT_EQ(MDGetWaveDimensions(w, &numDimensions, sizes), 0);
    EXPECT_EQ(numDimensions, 0);
    for (QIndex s : sizes) EXPECT_EQ(s, 0);
    EXPECT_EQ(WavePoints(w), 0);
}

// A record whose type field holds a code no numeric read knows.
TEST_F(WaveAccess, unknownTypeCodeInTheRecordGives190) {
    Handle w = host.makeWave("w", hostabi::type::kFloat64, {2});
    // Code 6 combines the bits of float32 (2) and float64 (4). A reader that tested single bits
    // would take it for one of them, so the code has to be matched as a whole.
    WriteRecord<int16_t>(w, hostabi::kWaveRecord.type, 6);
    const QIndex first[1] = {0};
    double value[2] = {kUntouched, kUntouched};
    EXPECT_EQ(MDGetNumericWavePointValue(w, first, value), 190);
    EXPECT_EQ(value[0], kUntouched);
    double all[2] = {kUntouched, kUntouched};
    EXPECT_EQ(MDGetDPDataFromNumericWave(w, all), 190);
    EXPECT_EQ(all[0], kUntouched);
    // Even for a code it can't read, the module answers by itself and doesn't fall back on the
    // host.
    EXPECT_TRUE(host.callbackLog().empty());
}

TEST(FetchNumericValue, typesWithoutAReadGiveTheirCodes) {
    struct Case {
        int type;
        int code;
    };
    // The complex bit doesn't change the answer: 0 and 1 both give 412, 0x40 and 0x41 both 190,
    // 0x100 and 0x101 both 1252. 0x40 is the unsigned bit with no integer size beside it.
    const Case cases[] = {{0, 412},   {1, 412},      {6, 190},      {0x40, 190},
                          {0x41, 190}, {0x100, 1252}, {0x101, 1252}, {0x4000, 1252}};
    const double data[4] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        double value[2] = {kUntouched, kUntouched};
        EXPECT_EQ(FetchNumericValue(c.type, data, 1, value), c.code);
        EXPECT_EQ(value[0], kUntouched);
        EXPECT_EQ(value[1], kUntouched);
    }
}

TEST(FetchNumericValue, signedByteAllOnesIsMinusOne) {
    // Element 1 is read; element 0 differs, so a wrong offset would give 0. The same byte 0xFF
    // must give -1 as int8 and 255 as uint8.
    const unsigned char bytes[2] = {0x00, 0xFF};
    double value[2] = {kUntouched, kUntouched};
    EXPECT_EQ(FetchNumericValue(hostabi::type::kInt8, bytes, 1, value), 0);
    EXPECT_EQ(value[0], -1.0);
    EXPECT_EQ(FetchNumericValue(hostabi::type::kUInt8, bytes, 1, value), 0);
    EXPECT_EQ(value[0], 255.0);
    EXPECT_EQ(value[1], kUntouched);
}
