#include "TemplateExpansion.h"

namespace {

std::string Expand(const std::string& templateText, const TXSLTParameters& variables, const TTextPlaces* templatePlaces,
                   TTextPlaces* expanded) {
    static const std::string Open = "<%";
    static const std::string Close = "%>";
    // The result is built by appending, so a template with many placeholders costs one
    // pass. Inserted values are never scanned again, so scanning the template alone finds
    // the same placeholders as replacing them in place would.
    std::string text;
    text.reserve(templateText.size());
    const auto copy = [&](std::size_t from, std::size_t length) {
        if (expanded) expanded->AppendCopy(*templatePlaces, templateText, from, length);
        text.append(templateText, from, length);
    };
    std::size_t from = 0;
    for (;;) {
        const std::size_t start = templateText.find(Open, from);
        if (start == std::string::npos) break;
        // The close is searched from the opening itself, so "<%>" reads as "<%" + "%>".
        const std::size_t end = templateText.find(Close, start);
        if (end == std::string::npos) break;
        const std::size_t nameStart = start + Open.size();
        const std::string name = end > nameStart ? templateText.substr(nameStart, end - nameStart) : std::string();
        const std::string* value = nullptr;
        for (const TXSLTParameter& variable : variables)
            if (variable.Name == name) value = &variable.Value;
        copy(from, start - from);
        const std::string inserted =
            value ? *value : "*** Warning. Unknown variable is reached: " + name + " ***";
        if (expanded) expanded->AppendInserted(inserted.size(), templatePlaces->PlaceOf(start, templateText));
        text += inserted;
        from = end + Close.size();
    }
    copy(from, templateText.size() - from);
    return text;
}

}  // namespace

std::string ExpandTemplate(const std::string& templateText, const TXSLTParameters& variables) {
    return Expand(templateText, variables, nullptr, nullptr);
}

std::string ExpandTemplate(const std::string& templateText, const TXSLTParameters& variables,
                           const TTextPlaces& templatePlaces, TTextPlaces& expanded) {
    expanded = {};
    return Expand(templateText, variables, templatePlaces.Empty() ? nullptr : &templatePlaces,
                  templatePlaces.Empty() ? nullptr : &expanded);
}
