// Record layouts derived from command templates.
#include "Templates.h"

#include <quorhost/Abi.h>
#include <quorhost/Layout.h>
#include <quorhost/RecordIndex.h>

#include <cctype>

#include <gtest/gtest.h>

namespace quorhost::test {
namespace {

// Checks how command templates turn into packed parameter records, for 4-byte and 8-byte pointers.
// A template is parsed, laid out by RecordLayout::fromTemplate() and compared with tables that
// list both widths, of which a build checks its own. The same approach covers the offsets of
// records shared with modules. The remaining tests cover the parser, templates that must be
// refused and typed access through ParamRecord.
constexpr std::size_t P = sizeof(void*);

// The sizes follow from the pointer width alone: handles and threadInfo are P bytes,
// everything else is fixed.
constexpr std::size_t kQuorCLSize = 228 + 18 * P;
constexpr std::size_t kQuorCLCompileSize = 112 + 4 * P;
constexpr std::size_t kQuorCLInfoSize = 8 + P;
static_assert(kQuorCLSize == identity::operationNamed("QuorCL").recordBytes &&
                  kQuorCLCompileSize == identity::operationNamed("QuorCLCompile").recordBytes &&
                  kQuorCLInfoSize == identity::operationNamed("QuorCLInfo").recordBytes,
              "registered record sizes of this build");
static_assert(kDataFolderAndNameSize == P + 32);

RecordLayout layoutOf(const char* templ) { return RecordLayout::fromTemplate(parseTemplate(templ)); }

TEST(Layout, RecordSizesOfTheThreeOperations) {
    EXPECT_EQ(layoutOf(kQuorCLTemplate).size(), kQuorCLSize);
    EXPECT_EQ(layoutOf(kQuorCLCompileTemplate).size(), kQuorCLCompileSize);
    EXPECT_EQ(layoutOf(kQuorCLInfoTemplate).size(), kQuorCLInfoSize);
}

struct FieldCase {
    const char* templ;
    const char* field;
    std::size_t offset64, offset32;
    // Number of elements: 12 for the wave array, and 3 for the ParamsSet field shared by a
    // three-value group.
    int count;
};

// A flag takes an Encountered integer, then its values, then one ParamsSet integer per value. For
// PLTM that gives 0, 4 and 12, with the 8-byte double at offset 4 and no padding before it. The
// two columns part after the first pointer: deviceType starts at 36 in both, but its ParamsSet
// field is at 44 or 40.
const FieldCase kFields[] = {
    // templ, field, offset64, offset32, count
    {kQuorCLTemplate, "PLTMFlagEncountered", 0, 0, 1},
    {kQuorCLTemplate, "platform", 4, 4, 1},
    {kQuorCLTemplate, "PLTMFlagParamsSet", 12, 12, 1},
    {kQuorCLTemplate, "deviceType", 36, 36, 1},
    {kQuorCLTemplate, "DTYPFlagParamsSet", 44, 40, 1},
    {kQuorCLTemplate, "SRCTFlagEncountered", 48, 44, 1},
    {kQuorCLTemplate, "sourceBinary", 68, 60, 1},
    {kQuorCLTemplate, "kernelName", 84, 72, 1},
    {kQuorCLTemplate, "GSZEFlagEncountered", 96, 80, 1},
    {kQuorCLTemplate, "globalSize0", 100, 84, 1},
    {kQuorCLTemplate, "globalSize2", 116, 100, 1},
    {kQuorCLTemplate, "GSZEFlagParamsSet", 124, 108, 3},
    {kQuorCLTemplate, "WGRPFlagEncountered", 136, 120, 1},
    {kQuorCLTemplate, "WGRPFlagParamsSet", 164, 148, 3},
    {kQuorCLTemplate, "memoryFlagsWave", 180, 164, 1},
    {kQuorCLTemplate, "ZFlagEncountered", 192, 172, 1},
    {kQuorCLTemplate, "quiet", 196, 176, 1},
    {kQuorCLTemplate, "ZFlagParamsSet", 204, 184, 1},
    {kQuorCLTemplate, "dataWavesEncountered", 208, 188, 1},
    {kQuorCLTemplate, "dataWaves", 212, 192, 12},
    {kQuorCLTemplate, "dataWavesParamsSet", 308, 240, 12},
    {kQuorCLTemplate, "calledFromFunction", 356, 288, 1},
    {kQuorCLTemplate, "calledFromMacro", 360, 292, 1},
    {kQuorCLTemplate, "threadInfo", 364, 296, 1},
    {kQuorCLCompileTemplate, "DESTFlagEncountered", 48, 44, 1},
    {kQuorCLCompileTemplate, "destination", 52, 48, 1},
    {kQuorCLCompileTemplate, "DESTFlagParamsSet", 92, 84, 1},
    {kQuorCLCompileTemplate, "ZFlagEncountered", 96, 88, 1},
    {kQuorCLCompileTemplate, "programSourceEncountered", 112, 104, 1},
    {kQuorCLCompileTemplate, "programSource", 116, 108, 1},
    {kQuorCLCompileTemplate, "programSourceParamsSet", 124, 112, 1},
    {kQuorCLCompileTemplate, "threadInfo", 136, 124, 1},
    {kQuorCLInfoTemplate, "calledFromFunction", 0, 0, 1},
    {kQuorCLInfoTemplate, "threadInfo", 8, 8, 1},
};

TEST(Layout, FieldOffsetsOfTheThreeOperations) {
    for (const auto& c : kFields) {
        SCOPED_TRACE(c.field);
        RecordLayout l = layoutOf(c.templ);
        // Refers into l, so the layout has to stay alive while f is used.
        const RecordField& f = l.field(c.field);
        EXPECT_EQ(f.offset, P == 8 ? c.offset64 : c.offset32);
        EXPECT_EQ(f.count, c.count);
    }
}

// Walks the fields in order and expects each to start where the previous one ended, with the last
// ending at the record size. Padding or overlap would show up as a wrong offset.
TEST(Layout, FieldsTileTheRecordWithoutGaps) {
    for (const char* t : {kQuorCLTemplate, kQuorCLCompileTemplate, kQuorCLInfoTemplate}) {
        RecordLayout l = layoutOf(t);
        std::size_t next = 0;
        for (const auto& f : l.fields()) {
            EXPECT_EQ(f.offset, next) << f.name;
            // Records are packed to two bytes, so even offsets are the only alignment a field can
            // count on.
            EXPECT_EQ(f.offset % 2, 0u) << f.name;
            next = f.offset + f.elementSize * static_cast<std::size_t>(f.count);
        }
        EXPECT_EQ(next, l.size());
    }
}

// Where the host reads and writes the records it shares with a module, for each
// pointer width: the host record, the thread-safe callback record, the wave
// record's directly read fields.
struct OffsetCase {
    const char* field;
    std::size_t actual, offset64, offset32;
};

// Differences between neighbouring rows give the field widths. In the callback record, reserved
// spans four pointer widths: 28 + 4 * 8 = 60, or 20 + 4 * 4 = 36, where result begins. The last
// two rows hold sizes, not offsets.
const OffsetCase kRecordOffsets[] = {
    // field, actual, offset64, offset32
    {"host record result", abi::kHostRecord.result, 6, 6},
    {"host record result width", abi::kHostRecord.resultWidth, 8, 4},
    {"host record callBackProc", abi::kHostRecord.callBackProc, 18, 14},
    {"host record entryProc", abi::kHostRecord.entryProc, 26, 18},
    {"host record hostInfo", abi::kHostRecord.hostInfo, 34, 22},
    {"host record message", abi::kHostRecord.message, 50, 30},
    {"host record numItems", abi::kHostRecord.numItems, 58, 38},
    {"host record items", abi::kHostRecord.items, 60, 40},
    {"callback record recordVersion", abi::kThreadSafeRecord.recordVersion, 0, 0},
    {"callback record hostRecord", abi::kThreadSafeRecord.hostRecord, 4, 4},
    {"callback record message", abi::kThreadSafeRecord.message, 12, 8},
    {"callback record numItems", abi::kThreadSafeRecord.numItems, 16, 12},
    {"callback record itemsPtr", abi::kThreadSafeRecord.itemsPtr, 20, 16},
    {"callback record reserved", abi::kThreadSafeRecord.reserved, 28, 20},
    {"callback record result", abi::kThreadSafeRecord.result, 60, 36},
    {"callback record size", abi::kThreadSafeRecord.size, 68, 40},
    {"wave record element count", abi::kWaveRecord.elementCount, 16, 12},
    {"wave record type", abi::kWaveRecord.type, 24, 16},
    {"wave record layout marker", abi::kWaveRecord.marker, 34, 26},
    {"wave record dimension sizes", abi::kWaveRecord.dimSizes, 80, 68},
    {"wave record first data value", abi::kWaveRecord.data, 400, 320},
    {"callback slot", abi::kSlot, 8, 4},
    {"host index integer", sizeof(QIndex), 8, 4},
};

// The actual values belong to the current build, so only the column for its pointer width can be
// compared.
TEST(Layout, SharedRecordOffsetsOfThisPointerWidth) {
    for (const auto& c : kRecordOffsets) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.actual, P == 8 ? c.offset64 : c.offset32);
    }
}

TEST(Template, ParsesFlagsGroupsOptionalValuesAndArrays) {
    OperationTemplate t = parseTemplate(kQuorCLTemplate);
    EXPECT_EQ(t.name, "QuorCL");
    // The asserted sizes guard the indexing below; flags keep template order, which puts GSZE at
    // index 6 and Z at 9.
    ASSERT_EQ(t.flags.size(), 10u);
    EXPECT_EQ(t.flags[6].name, "GSZE");
    ASSERT_EQ(t.flags[6].params.size(), 3u);
    // Values inside one pair of braces share a group number, and a grouped value has a number of 0
    // or more.
    EXPECT_EQ(t.flags[6].params[0].group, t.flags[6].params[2].group);
    EXPECT_GE(t.flags[6].params[0].group, 0);
    EXPECT_EQ(t.flags[9].name, "Z");
    ASSERT_EQ(t.flags[9].params.size(), 1u);
    // Optional here means the flag may stand without a value, as in /Z; PLTM in the line below
    // needs one.
    EXPECT_TRUE(t.flags[9].params[0].optional);
    EXPECT_FALSE(t.flags[0].params[0].optional);
    ASSERT_EQ(t.mainParams.size(), 1u);
    EXPECT_EQ(t.mainParams[0].count, 12);
    EXPECT_EQ(t.mainParams[0].type, ParamType::Wave);
}

// Shapes the three templates do not use, laid out by the same rule.
struct ShapeCase {
    const char* templ;
    std::size_t size;
    const char* lastField;  // the field before the trailer, null when there is none
};

// A bare flag such as /Q adds only its 4-byte Encountered integer. Main parameters share one
// Encountered integer and one ParamsSet array, both named after the first of them. "Op number:a,
// string:b" therefore takes 4 + 8 + P + 2 * 4 bytes before the trailer.
const ShapeCase kShapes[] = {
    // templ, size, lastField
    {"Op", 8 + P, nullptr},
    {"Op /Q", 4 + 8 + P, "QFlagEncountered"},
    {"Op number:a, string:b", 4 + 8 + P + 8 + 8 + P, "aParamsSet"},
    {"Op number:a[, number:b]", 4 + 16 + 8 + 8 + P, "aParamsSet"},
    {"Op /F=wave[3]:w", 4 + 3 * P + 12 + 8 + P, "FFlagParamsSet"},
    {"Op /D=dataFolderAndName:d", 4 + P + 32 + 4 + 8 + P, "DFlagParamsSet"},
};

TEST(Template, OtherShapesFollowTheSameRule) {
    for (const auto& c : kShapes) {
        SCOPED_TRACE(c.templ);
        RecordLayout l = layoutOf(c.templ);
        EXPECT_EQ(l.size(), c.size);
        const auto& f = l.fields();
        // The trailer is three fields, so four or more means the template added some. Stopping
        // here also keeps the index below from wrapping around when there are fewer than four.
        ASSERT_EQ(f.size() >= 4, c.lastField != nullptr);
        if (c.lastField) {
            EXPECT_EQ(f[f.size() - 4].name, c.lastField);
        }
        EXPECT_EQ(f.back().name, "threadInfo");
    }
}

// Parsing and layout sit in one expression because either may throw. Some rows are malformed text;
// others are well formed but clash, such as two flags that both name their value x, which would
// give two record fields one name.
TEST(Template, RefusesWhatItCannotLayOut) {
    for (const char* bad : {"", "/F=number:x", "Op /F=", "Op /F=number", "Op /F=number:", "Op /F=int:x",
                            "Op /F={number:a, number:b", "Op /Z[=number:q", "Op wave[0]:w", "Op wave[x]:w",
                            "Op /F=number:x /G=number:x", "Op number:a /F=number:b number:c"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(RecordLayout::fromTemplate(parseTemplate(bad)), TemplateError);
    }
}

// Every place the index gives is the offset of the field the layout names for it.
void expectPlace(const RecordLayout& l, const ValuesPlace& place, const std::vector<TemplateParam>& params,
                 const std::string& first) {
    EXPECT_EQ(place.encountered, l.offsetOf(first + "Encountered"));
    std::size_t k = 0;
    for (std::size_t p = 0; p < params.size(); ++p)
        for (int i = 0; i < params[p].count; ++i, ++k) {
            SCOPED_TRACE(params[p].name + "[" + std::to_string(i) + "]");
            ASSERT_LT(k, place.slots.size());
            EXPECT_EQ(place.slots[k].param, p);
            EXPECT_EQ(place.slots[k].element, i);
            EXPECT_EQ(place.slots[k].offset, l.offsetOf(params[p].name, i));
            EXPECT_EQ(place.paramsSet + 4 * k, l.offsetOf(first + "ParamsSet", static_cast<int>(k)));
        }
    EXPECT_EQ(place.slots.size(), k);
}

TEST(RecordIndex, PlacesEveryValueWhereTheLayoutNamesIt) {
    std::vector<const char*> templates = {kQuorCLTemplate, kQuorCLCompileTemplate, kQuorCLInfoTemplate};
    for (const auto& c : kShapes) templates.push_back(c.templ);
    templates.push_back("Op /A /B=number:b /C={number:c0, string:c1}, wave:c2 /D[=number:d] wave[3]:w, dataFolderAndName:n");
    for (const char* templ : templates) {
        SCOPED_TRACE(templ);
        const OperationTemplate t = parseTemplate(templ);
        const RecordLayout l = RecordLayout::fromTemplate(t);
        const RecordIndex index(t, l);
        for (std::size_t f = 0; f < t.flags.size(); ++f) {
            const std::string& name = t.flags[f].name;
            SCOPED_TRACE(name);
            std::string lowered = name;
            for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(index.flag(name), static_cast<int>(f));
            EXPECT_EQ(index.flag(lowered), static_cast<int>(f));
            expectPlace(l, index.flagPlace(static_cast<int>(f)), t.flags[f].params, name + "Flag");
        }
        EXPECT_EQ(index.flag("NOSUCHFLAG"), -1);
        EXPECT_EQ(index.flag(""), -1);
        ASSERT_EQ(index.hasMain(), !t.mainParams.empty());
        if (index.hasMain()) expectPlace(l, index.mainPlace(), t.mainParams, t.mainParams.front().name);
        EXPECT_EQ(index.calledFromFunction(), l.offsetOf("calledFromFunction"));
        EXPECT_EQ(index.calledFromMacro(), l.offsetOf("calledFromMacro"));
        EXPECT_EQ(index.threadInfo(), l.offsetOf("threadInfo"));
    }
}

TEST(RecordIndex, AFlagNameMatchesWhateverItsCaseAndOnlyWhole) {
    const OperationTemplate t = parseTemplate("Op /Z /ZZ /Mixed /M");
    const RecordIndex index(t, RecordLayout::fromTemplate(t));
    EXPECT_EQ(index.flag("z"), 0);
    EXPECT_EQ(index.flag("zZ"), 1);
    EXPECT_EQ(index.flag("MIXED"), 2);
    EXPECT_EQ(index.flag("mixed"), 2);
    EXPECT_EQ(index.flag("m"), 3);
    EXPECT_EQ(index.flag("Mix"), -1);
    EXPECT_EQ(index.flag("ZZZ"), -1);
}

// Using a field as the wrong kind is a logic_error, while an unknown name or an index past the end
// is out_of_range. For the twelve-element ParamsSet array, 11 is the last valid index.
TEST(ParamRecord, TypedAccessChecksTheFieldKind) {
    ParamRecord r(layoutOf(kQuorCLTemplate));
    r.setInt("ZFlagEncountered", 1);
    r.setDouble("quiet", 2.5);
    r.setInt("dataWavesParamsSet", 1, 11);
    EXPECT_EQ(r.getInt("ZFlagEncountered"), 1);
    EXPECT_EQ(r.getDouble("quiet"), 2.5);
    EXPECT_EQ(r.getInt("dataWavesParamsSet", 11), 1);
    EXPECT_THROW(r.setInt("quiet", 1), std::logic_error);
    EXPECT_THROW(r.setDouble("kernelName", 1), std::logic_error);
    EXPECT_THROW(r.setInt("dataWavesParamsSet", 1, 12), std::out_of_range);
    EXPECT_THROW(r.getInt("noSuchField"), std::out_of_range);

    ParamRecord c(layoutOf(kQuorCLCompileTemplate));
    // The address serves only as a non-null handle value to store and compare.
    Handle folder = reinterpret_cast<Handle>(&c);
    c.setDataFolderAndName("destination", folder, "W_Out");
    EXPECT_EQ(c.getHandle("destination"), folder);
    EXPECT_EQ(c.getName("destination"), "W_Out");
}

}  // namespace
}  // namespace quorhost::test
