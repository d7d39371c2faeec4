// SPDX-License-Identifier: MIT
#include "wmf/wmf_font_family.h"

#include <QFont>
#include <QFontInfo>

namespace kv::codec::wmf {

namespace {

QFont::StyleHint familyHint(int pitchAndFamily)
{
    switch (pitchAndFamily >> 4) {
    case 1: return QFont::Serif;
    case 2: return QFont::SansSerif;
    case 3: return QFont::TypeWriter;
    case 4: return QFont::Cursive;
    case 5: return QFont::Decorative;
    default: return QFont::AnyStyle;
    }
}

bool isSymbolFamily(const QString& family)
{
    static const char* const names[] = {"symbol", "dingbats", "d050000l", "wingdings", "webdings", "marlett", "mt extra"};
    const QString lower = family.toLower();
    for (const char* n : names) {
        if (lower.contains(QLatin1String(n)))
            return true;
    }
    return false;
}

QString genericFamily(QFont::StyleHint hint)
{
    switch (hint) {
    case QFont::Serif: return QStringLiteral("serif");
    case QFont::TypeWriter: return QStringLiteral("monospace");
    case QFont::Cursive: return QStringLiteral("cursive");
    case QFont::Decorative: return QStringLiteral("fantasy");
    default: return QStringLiteral("sans-serif");
    }
}

} // namespace

QString resolvedFamily(const QString& face)
{
    return QFontInfo(face.isEmpty() ? QFont() : QFont(face)).family();
}

// The font configuration knows good substitutes for most faces, and a style hint would outrank
// them (the family bits are often wrong, a serif face marked Swiss), so the bits only count
// where the face falls through to the default. A face that lands on a symbol font although it
// is none (a bad alias) gets a generic family instead.
QString familyFor(const QString& face, int pitchAndFamily, const ResolveFamily& resolve)
{
    const QFont::StyleHint hint = familyHint(pitchAndFamily);
    if (face.isEmpty())
        return genericFamily(hint);
    const QString resolved = resolve(face);
    if (isSymbolFamily(resolved) && !isSymbolFamily(face))
        return genericFamily(hint);
    if (hint != QFont::AnyStyle && resolved == resolve(QString()) && face.compare(resolved, Qt::CaseInsensitive) != 0)
        return genericFamily(hint);
    return face;
}

QString FamilyChoice::familyFor(const QString& face, int pitchAndFamily)
{
    const QString key = face + QChar(u'\x1f') + QString::number(int(familyHint(pitchAndFamily)));
    auto it = m_families.find(key);
    if (it == m_families.end())
        it = m_families.emplace(key, wmf::familyFor(face, pitchAndFamily, m_resolve)).first;
    return it->second;
}

} // namespace kv::codec::wmf
