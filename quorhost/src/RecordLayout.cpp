// Runtime-parameter record layout derived from a template, and typed access to a record.
#include <quorhost/Layout.h>

#include <cstring>

namespace quorhost {

namespace {

constexpr std::size_t kInt = 4;

// Has to agree with sizeOf: the kind chosen here decides which accessor may touch the field, and
// the size decides how many bytes it has.
FieldKind kindOf(ParamType t) {
    switch (t) {
        case ParamType::Number: return FieldKind::Double;
        case ParamType::String: return FieldKind::TextHandle;
        case ParamType::Wave: return FieldKind::WaveHandle;
        case ParamType::DataFolderAndName: return FieldKind::DataFolderAndName;
    }
    return FieldKind::Int32;
}

std::size_t sizeOf(ParamType t) {
    switch (t) {
        case ParamType::Number: return sizeof(double);
        case ParamType::String:
        case ParamType::Wave: return sizeof(void*);
        case ParamType::DataFolderAndName: return kDataFolderAndNameSize;
    }
    return 0;
}

// Counts elements, not parameters: number[3]:a with wave:b gives 4, so each array element gets its
// own slot in the ParamsSet array.
int totalCount(const std::vector<TemplateParam>& params) {
    int n = 0;
    for (const auto& p : params) n += p.count;
    return n;
}

const char* kindName(FieldKind k) {
    switch (k) {
        case FieldKind::Int32: return "int32";
        case FieldKind::Double: return "double";
        case FieldKind::TextHandle: return "text handle";
        case FieldKind::WaveHandle: return "wave handle";
        case FieldKind::DataFolderAndName: return "data folder and name";
        case FieldKind::Pointer: return "pointer";
    }
    return "?";
}

}  // namespace

// Appends a field at the current end, so size_ is both the new field's offset and the total so
// far. After one Int32 at 0, a Double with count 2 starts at 4 and the next field at 20. A
// repeated name throws before anything is changed, which keeps lookup by name unambiguous.
void RecordLayout::add(std::string name, FieldKind kind, std::size_t elementSize, int count) {
    if (has(name)) throw TemplateError("two fields named " + name);
    fields_.push_back(RecordField{std::move(name), kind, size_, elementSize, count});
    size_ += elementSize * static_cast<std::size_t>(count);  // 2-byte packing: every width is even
}

// The order of the add calls is the order of the bytes, so moving one shifts every later offset. A
// first flag F with number:x gives FFlagEncountered at 0, x at 4, FFlagParamsSet at 12, and the
// next field starts at 16.
RecordLayout RecordLayout::fromTemplate(const OperationTemplate& t) {
    RecordLayout l;
    for (const auto& f : t.flags) {
        l.add(f.name + "FlagEncountered", FieldKind::Int32, kInt, 1);
        for (const auto& p : f.params) l.add(p.name, kindOf(p.type), sizeOf(p.type), p.count);
        int n = totalCount(f.params);
        // A flag without parameters has just its Encountered field; an array of zero elements is
        // never added.
        if (n > 0) l.add(f.name + "FlagParamsSet", FieldKind::Int32, kInt, n);
    }
    if (!t.mainParams.empty()) {
        // The main parameters share one pair of bookkeeping fields named after the first of them:
        // with wave:w in front they are wEncountered and wParamsSet.
        const std::string& first = t.mainParams.front().name;
        l.add(first + "Encountered", FieldKind::Int32, kInt, 1);
        for (const auto& p : t.mainParams) l.add(p.name, kindOf(p.type), sizeOf(p.type), p.count);
        l.add(first + "ParamsSet", FieldKind::Int32, kInt, totalCount(t.mainParams));
    }
    // These three close every record, even that of a template with no flags or parameters.
    l.add("calledFromFunction", FieldKind::Int32, kInt, 1);
    l.add("calledFromMacro", FieldKind::Int32, kInt, 1);
    l.add("threadInfo", FieldKind::Pointer, sizeof(void*), 1);
    return l;
}

bool RecordLayout::has(const std::string& name) const {
    for (const auto& f : fields_)
        if (f.name == name) return true;
    return false;
}

const RecordField& RecordLayout::field(const std::string& name) const {
    for (const auto& f : fields_)
        if (f.name == name) return f;
    throw std::out_of_range("no record field " + name);
}

// Rejects an index outside 0 to count - 1, so a result always lies at the start of an element.
// With offset 4 and element size 8, index 1 gives 12.
std::size_t RecordLayout::offsetOf(const std::string& name, int index) const {
    const RecordField& f = field(name);
    if (index < 0 || index >= f.count) throw std::out_of_range("index out of range for field " + name);
    return f.offset + f.elementSize * static_cast<std::size_t>(index);
}

// bytes_ is sized from layout_, not from the moved-from parameter, so layout_ must be initialised
// first. The zero fill makes every Encountered and ParamsSet entry read as 0 until it is set.
ParamRecord::ParamRecord(RecordLayout layout) : layout_(std::move(layout)), bytes_(layout_.size(), 0) {}

// The single gate for all the typed accessors: an unknown name throws in field, a kind not in the
// list throws logic_error, and a bad index throws in offsetOf, all before a byte is touched.
const char* ParamRecord::at(const std::string& name, int index, std::initializer_list<FieldKind> kinds) const {
    const RecordField& f = layout_.field(name);
    bool ok = false;
    for (FieldKind k : kinds) ok = ok || f.kind == k;
    if (!ok) throw std::logic_error("field " + name + " is a " + kindName(f.kind));
    return reinterpret_cast<const char*>(bytes_.data()) + layout_.offsetOf(name, index);
}

char* ParamRecord::at(const std::string& name, int index, std::initializer_list<FieldKind> kinds) {
    // Casting const away is valid because this overload runs on a non-const record that owns the
    // bytes.
    return const_cast<char*>(static_cast<const ParamRecord*>(this)->at(name, index, kinds));
}

void ParamRecord::setInt(const std::string& field, int32_t v, int index) {
    // Copied with memcpy here and in the other accessors because packed fields may be misaligned
    // for their type, such as a double at offset 4.
    std::memcpy(at(field, index, {FieldKind::Int32}), &v, sizeof v);
}

int32_t ParamRecord::getInt(const std::string& field, int index) const {
    int32_t v;
    std::memcpy(&v, at(field, index, {FieldKind::Int32}), sizeof v);
    return v;
}

void ParamRecord::setDouble(const std::string& field, double v, int index) {
    std::memcpy(at(field, index, {FieldKind::Double}), &v, sizeof v);
}

double ParamRecord::getDouble(const std::string& field, int index) const {
    double v;
    std::memcpy(&v, at(field, index, {FieldKind::Double}), sizeof v);
    return v;
}

void ParamRecord::setHandle(const std::string& field, Handle h, int index) {
    // DataFolderAndName is accepted because such a field begins with its folder handle; setting it
    // this way leaves the name behind it unchanged.
    std::memcpy(at(field, index, {FieldKind::TextHandle, FieldKind::WaveHandle, FieldKind::DataFolderAndName,
                                  FieldKind::Pointer}),
                &h, sizeof h);
}

Handle ParamRecord::getHandle(const std::string& field, int index) const {
    Handle h;
    std::memcpy(&h,
                at(field, index, {FieldKind::TextHandle, FieldKind::WaveHandle, FieldKind::DataFolderAndName,
                                  FieldKind::Pointer}),
                sizeof h);
    return h;
}

void ParamRecord::setDataFolderAndName(const std::string& field, Handle folder, const std::string& name) {
    char* p = at(field, 0, {FieldKind::DataFolderAndName});
    std::memcpy(p, &folder, sizeof folder);
    char* n = p + sizeof(void*);
    std::memset(n, 0, kDataFolderNameBytes);
    // Copies at most kDataFolderNameBytes - 1 bytes, so a longer name is cut and the last zero
    // from the memset still ends it.
    std::memcpy(n, name.data(), name.size() < kDataFolderNameBytes ? name.size() : kDataFolderNameBytes - 1);
}

std::string ParamRecord::getName(const std::string& field) const {
    const char* n = at(field, 0, {FieldKind::DataFolderAndName}) + sizeof(void*);
    // The length is bounded by the buffer, so a name that fills it without a closing zero doesn't
    // read into the next field.
    return std::string(n, strnlen(n, kDataFolderNameBytes));
}

}  // namespace quorhost
