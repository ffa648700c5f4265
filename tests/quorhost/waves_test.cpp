// Waves as the module reads them directly, and the data folders that hold them.
#include <quorhost/Host.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace quorhost::test {
namespace {

// The offset is in bytes from the start of the block the handle points to now. Copying with memcpy
// avoids any demand on alignment or on the type stored there.
template <typename T>
T at(Handle w, std::size_t offset) {
    T v;
    std::memcpy(&v, *w + offset, sizeof v);
    return v;
}

// A bytesPerElement of 0 means that the test does not fill the data as plain numbers; type 0, for
// one, holds text.
struct TypeCase {
    int type;
    int bytesPerElement;
};

// Adding 1 to a type doubles its element, as it then holds a real and an imaginary part: type 2
// takes 4 bytes and type 3 takes 8. Adding 64 leaves the size alone: 8 and 72 both take 1 byte.
const TypeCase kTypes[] = {
    // type, bytesPerElement
    {2, 4}, {3, 8}, {4, 8}, {5, 16}, {8, 1}, {9, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 8},
    {72, 1}, {73, 2}, {80, 2}, {81, 4}, {96, 4}, {97, 8}, {0, 0}, {256, 0}, {16384, 0},
};

// The shape {3, 5} gives 15 elements, sizes 3 and 5, and a 0 in the third size, which ends the
// list.
TEST(Waves, RecordFieldsSitWhereTheModuleReadsThem) {
    Host host;
    for (const auto& c : kTypes) {
        SCOPED_TRACE(c.type);
        Handle w = host.makeWave("w", c.type, {3, 5});
        EXPECT_EQ(at<QIndex>(w, abi::kWaveRecord.elementCount), 15);
        EXPECT_EQ(at<int16_t>(w, abi::kWaveRecord.type), c.type);
        EXPECT_EQ(at<int16_t>(w, abi::kWaveRecord.marker), 1);
        EXPECT_EQ(at<QIndex>(w, abi::kWaveRecord.dimSizes), 3);
        EXPECT_EQ(at<QIndex>(w, abi::kWaveRecord.dimSizes + sizeof(QIndex)), 5);
        EXPECT_EQ(at<QIndex>(w, abi::kWaveRecord.dimSizes + 2 * sizeof(QIndex)), 0);
        char* data = *w + abi::kWaveRecord.data;
        // The data must start at an address that is a multiple of 128.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 128, 0u);
        EXPECT_EQ(host.waveData(w), data);
        if (c.bytesPerElement) {
            // Type 5 fills 15 * 16 = 240 bytes here. The pattern is not zero in any of these
            // types, so the last point, number 14, must read back as nonzero.
            std::memset(data, 0x11, 15 * static_cast<std::size_t>(c.bytesPerElement));  // the whole data fits
            EXPECT_NE(host.numericValue(w, 14), 0);
        }
    }
}

TEST(Waves, RefusesTypesAndShapesItDoesNotMake) {
    Host host;
    // The bit 64 is accepted only together with the integer types 8, 16 and 32: 0x42 and 0x44 add
    // it to 2 and 4 and are refused.
    for (int bad : {1, 6, 7, 64, 65, 0x41, 0x44, 0x42, 257, 512, -2})
        EXPECT_THROW(host.makeWave("w", bad, {1}), std::runtime_error) << bad;
    // Four dimensions are the limit, so a fifth is refused. The names below fail for a leading
    // digit, for a length of 35 characters and for a folder that does not exist.
    EXPECT_THROW(host.makeWave("w", 2, {1, 2, 3, 4, 5}), std::runtime_error);
    EXPECT_THROW(host.makeWave("w", 2, {-1}), std::runtime_error);
    EXPECT_THROW(host.makeWave("1w", 2, {1}), std::runtime_error);
    EXPECT_THROW(host.makeWave("a_name_longer_than_thirty_one_chars", 2, {1}), std::runtime_error);
    EXPECT_THROW(host.makeWave("root:nofolder:w", 2, {1}), std::runtime_error);
}

// A first size of 0 drops the later ones too: {0, 5} leaves four zeros in the record, not a 5 in
// the second place.
TEST(Waves, ZeroPointWaveHasNoDimensionInItsRecord) {
    Host host;
    for (auto dims : {std::vector<QIndex>{}, std::vector<QIndex>{0}, std::vector<QIndex>{0, 5}}) {
        Handle w = host.makeWave("z", 4, dims);
        EXPECT_EQ(at<QIndex>(w, abi::kWaveRecord.elementCount), 0);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(at<QIndex>(w, abi::kWaveRecord.dimSizes + d * sizeof(QIndex)), 0);
        EXPECT_TRUE(host.waveInfo(w).dims.empty());
    }
}

// With a marker other than 1 the count, type and sizes are not at the usual offsets, so code that
// reads the record directly must look at the marker first. The marker itself stays in its place,
// and waveInfo still gives the true values.
TEST(Waves, AnotherMarkerHidesTheDirectFields) {
    Host host;
    Handle w = host.makeWave("o", 4, {5}, 7);
    EXPECT_EQ(at<int16_t>(w, abi::kWaveRecord.marker), 7);
    EXPECT_NE(at<QIndex>(w, abi::kWaveRecord.elementCount), 5);
    EXPECT_NE(at<int16_t>(w, abi::kWaveRecord.type), 4);
    EXPECT_NE(at<QIndex>(w, abi::kWaveRecord.dimSizes), 5);
    WaveInfo info = host.waveInfo(w);
    EXPECT_EQ(info.marker, 7);
    EXPECT_EQ(info.points, 5);
    EXPECT_EQ(info.type, 4);
}

// Making a wave again under the same name replaces its block, so a pointer taken from *w or from
// waveData must be fetched again afterwards. The handle itself may be kept.
TEST(Waves, RemakingKeepsTheHandleAndMovesTheBlock) {
    Host host;
    Handle w = host.makeWave("w", 2, {4});
    char* block = *w;
    Handle again = host.makeWave("w", 4, {2, 2});
    EXPECT_EQ(again, w);
    EXPECT_NE(*w, block);
    EXPECT_EQ(host.waveInfo(w).type, 4);
    EXPECT_EQ(at<int16_t>(w, abi::kWaveRecord.type), 4);
}

TEST(Waves, ValuesTextAndLabels) {
    Host host;
    Handle c = host.makeWave("c", 3, {2});
    host.setNumericValue(c, 1, 1.5, 0);
    host.setNumericValue(c, 1, -2.5, 1);
    EXPECT_EQ(host.numericValue(c, 1, 0), 1.5);
    EXPECT_EQ(host.numericValue(c, 1, 1), -2.5);
    // Point 1 of a complex wave takes floats 1 * 2 and 1 * 2 + 1, hence raw[2] and raw[3].
    float raw[4];
    std::memcpy(raw, host.waveData(c), sizeof raw);
    EXPECT_EQ(raw[2], 1.5f) << "complex values are stored real part first";
    EXPECT_EQ(raw[3], -2.5f);
    EXPECT_THROW(host.numericValue(c, 2), std::out_of_range);

    Handle t = host.makeWave("t", 0, {2});
    host.setTextElement(t, 1, "text");
    EXPECT_EQ(host.textElement(t, 1), "text");
    EXPECT_EQ(host.textElement(t, 0), "");
    EXPECT_THROW(host.numericValue(t, 0), std::runtime_error);
    EXPECT_THROW(host.textElement(c, 0), std::runtime_error);
    EXPECT_EQ(host.dimensionLabel(t, 0, 0), "");
    // This pointer has the shape of a handle but was not made by the host, which must refuse it
    // with an exception.
    char local = 0;
    char* p = &local;
    EXPECT_THROW(host.waveInfo(&p), std::runtime_error);
}

TEST(DataFolders, PathsAbsoluteAndRelative) {
    Host host;
    EXPECT_EQ(host.currentDataFolder(), "root");
    Handle a = host.newDataFolder("root:a");
    EXPECT_EQ(host.newDataFolder("root:a"), a) << "an existing folder is no error";
    // A leading colon makes the path start at the current folder, which is still root. Only the
    // last folder of a path is created: root:x:y fails because root:x is missing.
    host.newDataFolder(":a:b");
    EXPECT_NE(host.dataFolder("root:a:b"), nullptr);
    EXPECT_EQ(host.dataFolder("root:x"), nullptr);
    EXPECT_THROW(host.newDataFolder("root:x:y"), std::runtime_error);
    host.setDataFolder("root:a:b");
    EXPECT_EQ(host.currentDataFolder(), "root:a:b");
    // Two colons go up one level, from root:a:b to root:a.
    host.setDataFolder("::");
    EXPECT_EQ(host.currentDataFolder(), "root:a");
    host.setDataFolder("b");
    EXPECT_EQ(host.currentDataFolder(), "root:a:b");
    host.makeWave("w", 2, {1});
    EXPECT_EQ(host.waveInfo(host.wave("root:a:b:w")).path, "root:a:b:w");
    EXPECT_EQ(host.wave(":w"), host.wave("root:a:b:w"));
    EXPECT_EQ(host.wave("W"), host.wave("root:a:b:w")) << "names ignore case";
    host.setDataFolder("root");
    // A bare name is looked up in the current folder alone, so w in root:a:b is not found from
    // root.
    EXPECT_EQ(host.wave("w"), nullptr);
    EXPECT_THROW(host.setDataFolder("root:nothere"), std::runtime_error);
    EXPECT_THROW(host.makeWave("root:a", 2, {1}), std::runtime_error) << "a wave may not take a folder's name";
}

TEST(DataFolders, EachThreadHasItsOwnCurrentFolder) {
    Host host;
    host.newDataFolder("root:t");
    host.setDataFolder("root:t");
    std::string seen;
    // The new thread starts in root although its creator is in root:t, and setting a folder there
    // does not move the creator.
    std::thread([&] {
        seen = host.currentDataFolder();
        host.setDataFolder("root");
    }).join();
    EXPECT_EQ(seen, "root");
    EXPECT_EQ(host.currentDataFolder(), "root:t");
}

}  // namespace
}  // namespace quorhost::test
