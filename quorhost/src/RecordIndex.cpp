// The places of a template's values in its record, read from the layout by name once.
#include <quorhost/RecordIndex.h>

#include <algorithm>
#include <cctype>

namespace quorhost {

namespace {

std::string upper(const std::string& s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// `first` names the "...Encountered" and "...ParamsSet" fields: a flag's name plus
// "Flag", or the first main parameter's name.
ValuesPlace placeOf(const std::vector<TemplateParam>& params, const std::string& first, const RecordLayout& layout) {
    ValuesPlace place;
    place.encountered = layout.offsetOf(first + "Encountered");
    for (std::size_t p = 0; p < params.size(); ++p)
        for (int i = 0; i < params[p].count; ++i) place.slots.push_back({p, i, layout.offsetOf(params[p].name, i)});
    if (!place.slots.empty()) place.paramsSet = layout.offsetOf(first + "ParamsSet");
    return place;
}

}  // namespace

RecordIndex::RecordIndex(const OperationTemplate& t, const RecordLayout& layout) {
    for (const TemplateFlag& f : t.flags) {
        flagsByName_.emplace_back(upper(f.name), static_cast<int>(flags_.size()));
        flags_.push_back(placeOf(f.params, f.name + "Flag", layout));
    }
    std::sort(flagsByName_.begin(), flagsByName_.end());
    hasMain_ = !t.mainParams.empty();
    if (hasMain_) main_ = placeOf(t.mainParams, t.mainParams.front().name, layout);
    calledFromFunction_ = layout.offsetOf("calledFromFunction");
    calledFromMacro_ = layout.offsetOf("calledFromMacro");
    threadInfo_ = layout.offsetOf("threadInfo");
}

int RecordIndex::flag(const std::string& name) const {
    const std::string key = upper(name);
    auto it = std::lower_bound(flagsByName_.begin(), flagsByName_.end(), key,
                               [](const std::pair<std::string, int>& e, const std::string& k) { return e.first < k; });
    return it != flagsByName_.end() && it->first == key ? it->second : -1;
}

}  // namespace quorhost
