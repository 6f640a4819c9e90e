#include "platform/registry/Hive.h"

#include <QString>
#include <algorithm>

namespace {

std::vector<std::string> PartsOf(const std::string& Path) {
    std::vector<std::string> parts;
    if (!SplitKeyPath(Path, parts) || parts.empty())
        throw ERegistryException("Invalid key path '" + Path + "'");
    return parts;
}

// Whether Parts begins with the components of Prefix.
bool StartsWith(const std::vector<std::string>& Parts, const std::vector<std::string>& Prefix) {
    if (Parts.size() < Prefix.size())
        return false;
    for (size_t i = 0; i < Prefix.size(); ++i)
        if (!SameRegName(Parts[i], Prefix[i]))
            return false;
    return true;
}

std::vector<std::string> SectionParts(const TRegSection& Section) {
    std::vector<std::string> parts;
    SplitKeyPath(Section.Path, parts);
    return parts;
}

std::string JoinKeyPath(const std::vector<std::string>& Parts) {
    std::string path;
    for (const std::string& part : Parts)
        path += (path.empty() ? "" : "\\") + part;
    return path;
}

} // namespace

bool SameRegName(const std::string& A, const std::string& B) {
    if (A.size() == B.size() && A == B)
        return true;
    return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0;
}

bool SplitKeyPath(const std::string& Path, std::vector<std::string>& Parts) {
    Parts.clear();
    size_t first = Path.find_first_not_of('\\');
    if (first == std::string::npos)
        return true;
    const size_t last = Path.find_last_not_of('\\');
    const std::string inner = Path.substr(first, last - first + 1);
    size_t start = 0;
    while (true) {
        const size_t slash = inner.find('\\', start);
        const std::string part =
            inner.substr(start, slash == std::string::npos ? slash : slash - start);
        if (part.empty())
            return false;
        Parts.push_back(part);
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

THive::THive(const TRegDocument& Document) {
    Apply(Document);
}

void THive::Apply(const TRegDocument& Document) {
    for (const TRegSection& section : Document.Sections) {
        if (section.Delete) {
            DeleteKey(section.Path);
            continue;
        }
        const std::vector<std::string> parts = PartsOf(section.Path);
        TRegSection& target = EnsureSection(parts);
        if (target.Comments.empty())
            target.Comments = section.Comments;
        for (const TRegEntry& entry : section.Entries) {
            auto existing =
                std::find_if(target.Entries.begin(), target.Entries.end(),
                             [&](const TRegEntry& e) { return SameRegName(e.Name, entry.Name); });
            if (!entry.Value) {
                if (existing != target.Entries.end())
                    target.Entries.erase(existing);
            } else if (existing != target.Entries.end()) {
                existing->Value = entry.Value;
            } else {
                target.Entries.push_back(entry);
            }
        }
    }
    for (const std::string& comment : Document.TrailingComments)
        FDocument.TrailingComments.push_back(comment);
}

TRegDocument THive::Export(const std::string& Path) const {
    const std::vector<std::string> parts = PartsOf(Path);
    TRegDocument document;
    for (const TRegSection& section : FDocument.Sections)
        if (StartsWith(SectionParts(section), parts))
            document.Sections.push_back(section);
    return document;
}

bool THive::KeyExists(const std::string& Path) const {
    const std::vector<std::string> parts = PartsOf(Path);
    return std::any_of(FDocument.Sections.begin(), FDocument.Sections.end(),
                       [&](const TRegSection& s) { return StartsWith(SectionParts(s), parts); });
}

void THive::CreateKey(const std::string& Path) {
    EnsureSection(PartsOf(Path));
}

bool THive::DeleteKey(const std::string& Path) {
    const std::vector<std::string> parts = PartsOf(Path);
    const auto removed =
        std::remove_if(FDocument.Sections.begin(), FDocument.Sections.end(),
                       [&](const TRegSection& s) { return StartsWith(SectionParts(s), parts); });
    const bool any = removed != FDocument.Sections.end();
    FDocument.Sections.erase(removed, FDocument.Sections.end());
    return any;
}

const TRegValue* THive::FindValue(const std::string& Path, const std::string& Name) const {
    const TRegSection* section = FindSection(PartsOf(Path));
    if (!section)
        return nullptr;
    for (const TRegEntry& entry : section->Entries)
        if (SameRegName(entry.Name, Name))
            return &*entry.Value;
    return nullptr;
}

void THive::SetValue(const std::string& Path, const std::string& Name, const TRegValue& Value) {
    TRegDocument change;
    change.Sections.push_back({Path, false, {}, {{Name, Value, {}}}});
    Apply(change);
}

bool THive::DeleteValue(const std::string& Path, const std::string& Name) {
    if (!FindValue(Path, Name))
        return false;
    TRegDocument change;
    change.Sections.push_back({Path, false, {}, {{Name, std::nullopt, {}}}});
    Apply(change);
    return true;
}

std::vector<std::string> THive::ValueNames(const std::string& Path) const {
    std::vector<std::string> names;
    if (const TRegSection* section = FindSection(PartsOf(Path)))
        for (const TRegEntry& entry : section->Entries)
            names.push_back(entry.Name);
    return names;
}

std::vector<std::string> THive::SubKeyNames(const std::string& Path) const {
    const std::vector<std::string> parts = PartsOf(Path);
    std::vector<std::string> names;
    for (const TRegSection& section : FDocument.Sections) {
        const std::vector<std::string> sectionParts = SectionParts(section);
        if (sectionParts.size() <= parts.size() || !StartsWith(sectionParts, parts))
            continue;
        const std::string& name = sectionParts[parts.size()];
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return SameRegName(n, name); }))
            names.push_back(name);
    }
    return names;
}

TRegSection* THive::FindSection(const std::vector<std::string>& Parts) {
    return const_cast<TRegSection*>(std::as_const(*this).FindSection(Parts));
}

const TRegSection* THive::FindSection(const std::vector<std::string>& Parts) const {
    for (const TRegSection& section : FDocument.Sections) {
        const std::vector<std::string> sectionParts = SectionParts(section);
        if (sectionParts.size() == Parts.size() && StartsWith(sectionParts, Parts))
            return &section;
    }
    return nullptr;
}

TRegSection& THive::EnsureSection(const std::vector<std::string>& Parts) {
    if (TRegSection* section = FindSection(Parts))
        return *section;
    // Each component takes the case it already has in an existing key on the same path.
    std::vector<std::string> cased = Parts;
    for (const TRegSection& section : FDocument.Sections) {
        const std::vector<std::string> sectionParts = SectionParts(section);
        for (size_t i = 0;
             i < cased.size() && i < sectionParts.size() && SameRegName(cased[i], sectionParts[i]);
             ++i)
            cased[i] = sectionParts[i];
    }
    FDocument.Sections.push_back({JoinKeyPath(cased), false, {}, {}});
    return FDocument.Sections.back();
}
