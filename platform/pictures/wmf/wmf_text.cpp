// SPDX-License-Identifier: MIT
#include "wmf/wmf_text.h"

#include <QStringDecoder>

#include <array>

namespace kv::codec::wmf {

// Turns the bytes of a text record into UTF-16 and notes, for each unit, how many source bytes it
// stands for. A symbol font's bytes go one by one through that font's own table; other bytes go
// through a QStringDecoder picked by charset, or are read as Latin-1 when there is none. The
// decoders are cached per charset and carry state from one call to the next, so a run has to start
// with a reset. The byte counts are what lets the caller match per-byte advances to characters.
const char* codePageOfCharset(int charset)
{
    switch (charset) {
    case 0:   // ANSI
    case 1:   // DEFAULT
        return "windows-1252";
    case 77: return "macintosh";
    case 128: return "Shift_JIS";
    case 129: return "windows-949";
    case 134: return "GBK";
    case 136: return "Big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    case 255: return "IBM437";
    case 2:   // SYMBOL: the bytes are glyph codes of the font itself
        // The null makes decoderFor() cache an empty entry, and decode() then takes its Latin-1
        // route.
        return nullptr;
    // An unlisted charset is treated like ANSI, so an odd number in a font record still gives
    // text.
    default: return "windows-1252";
    }
}

// Tells decode() that one byte need not be one character, which rules out converting the whole
// string in one call.
bool isMultiByteCharset(int charset)
{
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

// Two tables cover the printable halves, each indexed from its own first code: 0x61 is low[0x41],
// which is 0x03B1, the small alpha.
char16_t symbolToUnicode(std::uint8_t b)
{
    // 0x20..0x7F: ASCII punctuation stays, letters become Greek, a few become signs.
    static constexpr std::array<char16_t, 96> low = {
        0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
        0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
        0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
        0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
        0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
        0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
        0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
        0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x0020,
    };
    // 0xA0..0xFF: relations, arrows, set signs and the parts of tall brackets.
    static constexpr std::array<char16_t, 96> high = {
        0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
        0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
        0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118,
        0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
        0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
        0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
        0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x0020, 0x232A, 0x222B, 0x2320,
        0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0020,
    };
    if (b >= 0x20 && b < 0x80)
        return low[b - 0x20];
    // The table has 96 entries, so 0xFF lands on the last one, high[95].
    if (b >= 0xA0)
        return high[b - 0xA0];
    // Control codes pass through unchanged; the gap between the two tables becomes a space.
    return b < 0x20 ? char16_t(b) : char16_t(0x0020); // the font has nothing at 0x80..0x9F
}

namespace {

// Wingdings 0x20..0xFF, as Unicode has encoded its pictographs since version 7.
constexpr std::array<char32_t, 224> wingdings = {
        0x0020, 0x270F, 0x2702, 0x2701, 0x1F453, 0x1F514, 0x1F4D6, 0x1F56F,
        0x260E, 0x2706, 0x2709, 0x1F583, 0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED,
        0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B, 0x2328,
        0x1F5B0, 0x1F5B2, 0x1F4BB, 0x1F5B4, 0x1F4BE, 0x1F5AC, 0x2707, 0x270D,
        0x1F58E, 0x270C, 0x1F44C, 0x1F44D, 0x1F44E, 0x1F448, 0x1F449, 0x261D,
        0x1F447, 0x1F590, 0x263A, 0x1F610, 0x2639, 0x1F4A3, 0x2620, 0x1F3F3,
        0x1F3F1, 0x2708, 0x263C, 0x1F4A7, 0x2744, 0x1F546, 0x271E, 0x1F548,
        0x2720, 0x2721, 0x262A, 0x262F, 0x0950, 0x2638, 0x2648, 0x2649,
        0x264A, 0x264B, 0x264C, 0x264D, 0x264E, 0x264F, 0x2650, 0x2651,
        0x2652, 0x2653, 0x1F670, 0x1F675, 0x25CF, 0x1F53E, 0x25A0, 0x25A1,
        0x1F790, 0x2751, 0x2752, 0x2B27, 0x29EB, 0x25C6, 0x2756, 0x2B25,
        0x2327, 0x2BB9, 0x2318, 0x1F3F5, 0x1F3F6, 0x1F676, 0x1F677, 0x25AF,
        0x24EA, 0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465, 0x2466,
        0x2467, 0x2468, 0x2469, 0x24FF, 0x2776, 0x2777, 0x2778, 0x2779,
        0x277A, 0x277B, 0x277C, 0x277D, 0x277E, 0x277F, 0x1F662, 0x1F660,
        0x1F661, 0x1F663, 0x1F65E, 0x1F65C, 0x1F65D, 0x1F65F, 0x00B7, 0x2022,
        0x25AA, 0x25CB, 0x1F786, 0x1F788, 0x25C9, 0x25CE, 0x1F53F, 0x25AA,
        0x25FB, 0x1F7C2, 0x2726, 0x2605, 0x2736, 0x2734, 0x2739, 0x2735,
        0x2BD0, 0x2316, 0x27E1, 0x2311, 0x2BD1, 0x272A, 0x2730, 0x1F550,
        0x1F551, 0x1F552, 0x1F553, 0x1F554, 0x1F555, 0x1F556, 0x1F557, 0x1F558,
        0x1F559, 0x1F55A, 0x1F55B, 0x2BB0, 0x2BB1, 0x2BB2, 0x2BB3, 0x2BB4,
        0x2BB5, 0x2BB6, 0x2BB7, 0x1F66A, 0x1F66B, 0x1F655, 0x1F654, 0x1F657,
        0x1F656, 0x1F650, 0x1F651, 0x1F652, 0x1F653, 0x232B, 0x2326, 0x2B98,
        0x2B9A, 0x2B99, 0x2B9B, 0x2B88, 0x2B8A, 0x2B89, 0x2B8B, 0x1F868,
        0x1F86A, 0x1F869, 0x1F86B, 0x1F86C, 0x1F86D, 0x1F86F, 0x1F86E, 0x1F878,
        0x1F87A, 0x1F879, 0x1F87B, 0x1F87C, 0x1F87D, 0x1F87F, 0x1F87E, 0x21E6,
        0x21E8, 0x21E7, 0x21E9, 0x2B04, 0x21F3, 0x2B00, 0x2B01, 0x2B03,
        0x2B02, 0x1F8AC, 0x1F8AD, 0x1F5F6, 0x2714, 0x1F5F7, 0x1F5F9, 0x229E,
};

// MT Extra, the equation editor's second font: the glyphs it is used for. Accents and
// embellishments are drawn as glyphs of their own, placed by the metafile, so they map to
// spacing forms, not combining marks. 0 marks a glyph with no character.
char32_t mtExtra(std::uint8_t b)
{
    // A byte without a case gives 0, which symbolFontToUnicode() replaces with a space. A case may
    // share its character with others, so the mapping cannot be run backwards.
    switch (b) {
    case 0x20: return 0x0020;
    case 0x23: return 0x02CB; // grave
    case 0x24: return 0x02C6; // hat
    case 0x25: return 0x02DC; // tilde
    case 0x26: return 0x02D9; // dot
    case 0x28: return 0x2323; // smile
    case 0x29: return 0x2322; // frown
    case 0x3A: return 0x223C;
    case 0x3B: return 0x2243;
    case 0x3C: return 0x22B2;
    case 0x3D: return 0x226A;
    case 0x3E: return 0x22B3;
    case 0x3F: return 0x226B;
    case 0x40: return 0x225C;
    case 0x41: return 0x2259;
    case 0x42: return 0x2250;
    case 0x43: return 0x2210;
    case 0x44: return 0x019B;
    case 0x49: return 0x2229;
    case 0x4A: return 0x2127;
    case 0x4B: return 0x2026;
    case 0x4C: return 0x22EF;
    case 0x4D: return 0x22EE;
    case 0x4E: return 0x22F0;
    case 0x4F: return 0x22F1;
    case 0x50: return 0x2225;
    case 0x51: return 0x2235;
    case 0x52: return 0x2221;
    case 0x53: return 0x2222;
    case 0x55: return 0x222A;
    case 0x56: return 0x25B3;
    case 0x57: return 0x25A1;
    case 0x58: return 0x25AD;
    case 0x59: return 0x25B1;
    case 0x5A: return 0x2197;
    case 0x5B: return 0x2199;
    case 0x5C: return 0x2922;
    case 0x5D: return 0x2198;
    case 0x5E: return 0x2196;
    case 0x5F: return 0x2921;
    case 0x60: return 0x2035;
    case 0x61: return 0x21A6;
    case 0x62: return 0x2195;
    case 0x63: return 0x21D5;
    case 0x64: return 0x25CB;
    case 0x65: return 0x2299;
    case 0x66: return 0x227B;
    case 0x67: return 0x00B7;
    case 0x68: return 0x210F;
    case 0x6C: return 0x2113;
    case 0x6D: return 0x2213;
    case 0x6F: return 0x2218;
    case 0x70: return 0x227A;
    case 0x71: return 0x21BD;
    case 0x72: return 0x2192; // arrow embellishments
    case 0x73: return 0x2190;
    case 0x74: return 0x2194;
    case 0x75: return 0x23AF;
    case 0x76: return 0x21C0;
    case 0x77: return 0x21BC;
    case 0x78: return 0x21C1;
    case 0x7B: return 0x23DF; // under and over braces and brackets
    case 0x7C: return 0x23B5;
    case 0x7D: return 0x23DE;
    case 0x7E: return 0x23B4;
    case 0x80: return 0x21C4;
    case 0x81: return 0x21C4;
    case 0x82: return 0x21C4;
    case 0x83: return 0x21CC;
    case 0x84: return 0x21CC;
    case 0x85: return 0x21CC;
    case 0x86: return 0x21C0;
    case 0x87: return 0x21BD;
    case 0x88: return 0x23AF;
    case 0xA1: return 0x211D; // blackboard bold
    case 0xA2: return 0x2124;
    case 0xA3: return 0x2102;
    case 0xA4: return 0x211A;
    case 0xA5: return 0x2115;
    case 0xA7: return 0x301A;
    case 0xA8: return 0x301B;
    case 0xB0: case 0xB1: case 0xB2: return 0x02DC; // wide tilde, hat and arc
    case 0xB5: case 0xB6: case 0xB7: return 0x02C6;
    case 0xBA: case 0xBB: case 0xBC: return 0x2322;
    case 0xE8: return 0x0160;
    case 0xE9: return 0x00DD;
    case 0xEA: return 0x00DE;
    case 0xEB: return 0x00D0;
    case 0xEC: return 0x0161;
    case 0xED: return 0x00FD;
    case 0xEE: return 0x00FE;
    case 0xEF: return 0x00F0;
    case 0xF0: return 0xFB01;
    case 0xF1: return 0xFB02;
    case 0xF2: return 0x0131;
    case 0xF3: return 0x00B9;
    case 0xF4: return 0x00B2;
    case 0xF5: return 0x00B3;
    case 0xF6: return 0x00BD;
    case 0xF7: return 0x00BC;
    case 0xF8: return 0x00BE;
    case 0xF9: return 0x2044;
    case 0xFA: return 0x00A6;
    case 0xFB: return 0x02DD;
    case 0xFC: return 0x02D8;
    case 0xFD: return 0x02C7;
    case 0xFE: return 0x02DA;
    case 0xFF: return 0x02DB;
    default: return 0;
    }
}

} // namespace

// The whole name has to match, apart from case: "SYMBOL" is found, while a name with a suffix,
// such as "Symbol Bold", gives None and its bytes are decoded by charset.
SymbolFont symbolFontOf(const QString& face)
{
    if (face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
        return SymbolFont::Symbol;
    if (face.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0)
        return SymbolFont::Wingdings;
    if (face.compare(QLatin1String("MT Extra"), Qt::CaseInsensitive) == 0)
        return SymbolFont::MtExtra;
    return SymbolFont::None;
}

QStringList familiesFor(SymbolFont font)
{
    // Symbola has the pictographs; the DejaVu faces draw letters and signs in a text style.
    if (font == SymbolFont::Wingdings)
        return { QStringLiteral("Symbola"), QStringLiteral("DejaVu Sans") };
    // Symbol and MT Extra give mostly letters and mathematical signs, so a text face comes first
    // and the pictograph font only fills in.
    return { QStringLiteral("DejaVu Serif"), QStringLiteral("Symbola") };
}

// Control codes are handled before the switch, so the tables are reached only with b at 0x20 or
// above.
char32_t symbolFontToUnicode(SymbolFont font, std::uint8_t b)
{
    // Without this return the subtraction for the wingdings table would go negative and index
    // outside the array.
    if (b < 0x20)
        return b;
    switch (font) {
    case SymbolFont::Symbol:
        return symbolToUnicode(b);
    case SymbolFont::Wingdings:
        // The 224 entries cover 0x20 to 0xFF exactly: 0x4A reads entry 42, which is 0x263A.
        // Entries above 0xFFFF need two UTF-16 units, which decode() allows for.
        return wingdings[b - 0x20];
    case SymbolFont::MtExtra:
        // 0 means no character here and must not get into the text as a NUL.
        if (const char32_t c = mtExtra(b))
            return c;
        return 0x0020;
    case SymbolFont::None:
        break;
    }
    // Reached for None alone: the byte's value is taken as the code point, as in Latin-1.
    return b;
}

// Both are defined here because the header only declares QStringDecoder, and destroying the
// unique_ptrs in the map needs the complete type.
TextDecoder::TextDecoder() = default;
TextDecoder::~TextDecoder() = default;

// Builds the decoder for a charset on first use and keeps it in m_decoders. The map owns the
// result, so callers must not delete it; it lives as long as the TextDecoder, since no entry is
// erased.
QStringDecoder* TextDecoder::decoderFor(int charset)
{
    auto it = m_decoders.find(charset);
    if (it == m_decoders.end()) {
        std::unique_ptr<QStringDecoder> d;
        if (const char* name = codePageOfCharset(charset)) {
            d = std::make_unique<QStringDecoder>(name);
            // A QStringDecoder made with a name Qt does not know still constructs, so validity has
            // to be asked for.
            if (!d->isValid())
                d.reset(); // a Qt without these code pages: Latin-1 below
        }
        // A null is stored as well, so a charset without a decoder is looked up by name once, not
        // for each string.
        it = m_decoders.emplace(charset, std::move(d)).first;
    }
    return it->second.get();
}

// Fills out so that bytesPerUnit has one entry per UTF-16 unit of text. The entries add up to
// count, except when the decoder gives no character at all and both stay empty.
void TextDecoder::decode(const std::uint8_t* bytes, std::size_t count, int charset, SymbolFont font, DecodedText& out)
{
    // The caller may pass the same object again and again, so the previous string has to go before
    // any early return.
    out.text.clear();
    out.bytesPerUnit.clear();
    if (count == 0)
        return;
    out.text.reserve(qsizetype(count));
    out.bytesPerUnit.reserve(count);

    // Tested before the charset, so a font known by name uses its table even if its record claims
    // a text code page.
    if (font != SymbolFont::None) {
        for (std::size_t i = 0; i < count; ++i) {
            const char32_t c = symbolFontToUnicode(font, bytes[i]);
            const char32_t units[] = { c };
            const QString s = QString::fromUcs4(units, 1);
            out.text.append(s);
            out.bytesPerUnit.push_back(1);
            // A character above 0xFFFF is stored as a surrogate pair. The byte is counted on the
            // first half, so Wingdings 0x24, which is 0x1F453, adds the counts 1 and 0.
            if (s.size() == 2)
                out.bytesPerUnit.push_back(0);
        }
        return;
    }
    QStringDecoder* decoder = decoderFor(charset);
    // Each byte value is its own code point, so units and bytes match one to one.
    if (!decoder) {
        for (std::size_t i = 0; i < count; ++i) {
            out.text.append(QChar(char16_t(bytes[i])));
            out.bytesPerUnit.push_back(1);
        }
        return;
    }

    // The decoder is shared by all strings of this charset, and half a character left from an
    // earlier one would otherwise join the first byte of this one.
    decoder->resetState();
    // The quick route for single-byte code pages: convert everything at once, then check that the
    // result really has one unit per byte.
    if (!isMultiByteCharset(charset)) {
        out.text = decoder->decode(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(count)));
        // Equal lengths are taken as proof that each byte gave one unit. If they differ, the
        // counts are unknown and the loop below works them out.
        if (std::size_t(out.text.size()) == count) {
            out.bytesPerUnit.assign(count, 1);
            return;
        }
        // The loop starts again from the first byte, so both the text and the decoder's state from
        // the attempt are dropped.
        out.text.clear();
        decoder->resetState();
    }
    // One byte at a time, so each character knows which bytes (and advances) are its own.
    int pending = 0;
    // pending counts the bytes taken since the last output. If a two-byte character is followed by
    // a one-byte one, the first byte gives nothing, the second gives the character with a count of
    // 2, and the third gives a count of 1.
    for (std::size_t i = 0; i < count; ++i) {
        const QString part = decoder->decode(QByteArrayView(reinterpret_cast<const char*>(bytes + i), 1));
        ++pending;
        // The decoder is holding an unfinished character; pending keeps its bytes until the rest
        // arrives.
        if (part.isEmpty())
            continue;
        // When one step yields several units, the first takes all the bytes and the others 0, so
        // no advance is summed twice.
        for (qsizetype k = 0; k < part.size(); ++k) {
            out.text.append(part.at(k));
            out.bytesPerUnit.push_back(k == 0 ? pending : 0);
        }
        pending = 0;
    }
    // The string ended inside a character. Its bytes go to the last unit, so their advances still
    // count towards the width; with no unit to take them, the text stays empty.
    if (pending > 0 && !out.bytesPerUnit.empty())
        out.bytesPerUnit.back() += pending;
    // Drops an unfinished character, so the cached decoder is not left holding part of this
    // string.
    decoder->resetState();
}

} // namespace kv::codec::wmf
