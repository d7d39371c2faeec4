// SPDX-License-Identifier: MIT
// Which family a metafile font asks for: its face name where the font configuration has a
// good stand-in, a generic family from its pitch-and-family bits where it has none.
#pragma once
#include <QHashFunctions>
#include <QString>

#include <functional>
#include <utility>
#include <unordered_map>

namespace kv::codec::wmf {

// The family the font configuration draws for a face; for an empty face, the default font's.
using ResolveFamily = std::function<QString(const QString& face)>;

// What QFontInfo makes of the face on this desktop.
QString resolvedFamily(const QString& face);

// The family to ask for a face whose font record carries pitchAndFamily (the family in the
// high nibble). Symbol faces are not handled here: their text is mapped to Unicode first.
QString familyFor(const QString& face, int pitchAndFamily, const ResolveFamily& resolve);

// familyFor, remembered per face and family bits: asking the font configuration is slow.
class FamilyChoice {
public:
    explicit FamilyChoice(ResolveFamily resolve = resolvedFamily) : m_resolve(std::move(resolve)) {}
    QString familyFor(const QString& face, int pitchAndFamily);

private:
    ResolveFamily m_resolve;
    std::unordered_map<QString, QString> m_families;
};

} // namespace kv::codec::wmf
