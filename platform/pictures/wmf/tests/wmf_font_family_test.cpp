// SPDX-License-Identifier: MIT
// The family a metafile font asks for, against a font configuration made up here, so that the
// answers do not hang on the fonts of the machine.
#include "wmf/wmf_font_family.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using kv::codec::wmf::familyFor;

// A desktop whose default font is DejaVu Sans, with the stand-ins a font configuration has.
QString desktop(const QString& face)
{
    static const std::map<QString, QString> standIns = {
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("dejavu sans"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Helv"), QStringLiteral("Standard Symbols PS")},     // a bad alias
        {QStringLiteral("Tms Rmn"), QStringLiteral("D050000L")},             // another
        {QStringLiteral("Marlett"), QStringLiteral("Symbola")},
        {QStringLiteral("Webdings"), QStringLiteral("D050000L")},
    };
    const auto it = standIns.find(face);
    return it != standIns.end() ? it->second : QStringLiteral("DejaVu Sans");
}

TEST(WmfFontFamily, FaceOrGenericFamily)
{
    struct Case {
        const char* face;
        int pitchAndFamily; // family in the high nibble, pitch in the low bits
        const char* expected;
    };
    const Case cases[] = {
        // No face: the family bits choose.
        {"", 0x00, "sans-serif"},
        {"", 0x12, "serif"},
        {"", 0x22, "sans-serif"},
        {"", 0x31, "monospace"},
        {"", 0x40, "cursive"},
        {"", 0x50, "fantasy"},
        {"", 0x60, "sans-serif"},
        // A face with a stand-in keeps its name, whatever the (often wrong) bits say.
        {"Times New Roman", 0x22, "Times New Roman"},
        {"Arial", 0x12, "Arial"},
        // A face that falls through to the default takes its bits' family, if they name one.
        {"Garamond", 0x12, "serif"},
        {"Courier", 0x31, "monospace"},
        {"Garamond", 0x02, "Garamond"},
        {"Garamond", 0x60, "Garamond"},
        // The default font asked for by name, in any case, is not falling through.
        {"DejaVu Sans", 0x12, "DejaVu Sans"},
        {"dejavu sans", 0x12, "dejavu sans"},
        // A text face that lands on a symbol font is a bad alias; symbol faces stay.
        {"Helv", 0x22, "sans-serif"},
        {"Tms Rmn", 0x12, "serif"},
        {"Tms Rmn", 0x00, "sans-serif"},
        {"Marlett", 0x52, "Marlett"},
        {"Webdings", 0x00, "Webdings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.pitchAndFamily));
        EXPECT_EQ(familyFor(QString::fromLatin1(c.face), c.pitchAndFamily, desktop).toStdString(), c.expected);
    }
}

TEST(WmfFontFamily, RememberedChoiceKeepsFacesAndBitsApart)
{
    int asked = 0;
    kv::codec::wmf::FamilyChoice choice([&](const QString& face) {
        ++asked;
        return desktop(face);
    });
    EXPECT_EQ(choice.familyFor(QStringLiteral("Garamond"), 0x12).toStdString(), "serif");
    const int first = asked;
    EXPECT_EQ(choice.familyFor(QStringLiteral("Garamond"), 0x12).toStdString(), "serif");
    EXPECT_EQ(asked, first);
    EXPECT_EQ(choice.familyFor(QStringLiteral("Garamond"), 0x31).toStdString(), "monospace");
    EXPECT_EQ(choice.familyFor(QStringLiteral("Garamond"), 0x00).toStdString(), "Garamond");
    EXPECT_EQ(choice.familyFor(QStringLiteral("Arial"), 0x12).toStdString(), "Arial");
}

} // namespace
