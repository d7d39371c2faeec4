// SPDX-License-Identifier: MIT
#include "wmf/wmf_text.h"

#include <QStringDecoder>

#include <array>

namespace kv::codec::wmf {

// Turns text bytes in a font's character set into UTF-16, together with a count of source bytes
// for each unit. TextDecoder::decode picks one of three routes: a table lookup for the Symbol
// face, a plain byte-to-code-point copy where no decoder exists, or a Qt decoder chosen through
// the charset's code page name. Decoders are built on first use and kept per charset, so they
// carry state between calls and are reset around each run. Text and counts are filled in step, one
// count per unit.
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
        return nullptr;
    default: return "windows-1252";
    }
}

// True sends decode straight to its byte-by-byte pass, because a character here may take two bytes
// and a whole-run conversion would not show where each one begins.
bool isMultiByteCharset(int charset)
{
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

// Each table starts at its range's first byte, so 0x61 reads low[0x41], which is 0x03B1 (alpha),
// and 0xA5 reads high[5], which is 0x221E (infinity).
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
    if (b >= 0xA0)
        return high[b - 0xA0];
    // 0x00..0x1F and 0x80..0x9F lie outside both tables and keep their own value.
    return char16_t(b);
}

TextDecoder::TextDecoder() = default;
// Defined here because the header only forward-declares QStringDecoder, and unique_ptr needs the
// complete type to delete it.
TextDecoder::~TextDecoder() = default;

QStringDecoder* TextDecoder::decoderFor(int charset)
{
    auto it = m_decoders.find(charset);
    if (it == m_decoders.end()) {
        std::unique_ptr<QStringDecoder> d;
        if (const char* name = codePageOfCharset(charset)) {
            d = std::make_unique<QStringDecoder>(name);
            if (!d->isValid())
                d.reset(); // a Qt without these code pages: Latin-1 below
        }
        // A null entry is stored too, so a charset without a decoder is not tried again. The map
        // keeps ownership of the pointer returned.
        it = m_decoders.emplace(charset, std::move(d)).first;
    }
    return it->second.get();
}

void TextDecoder::decode(const std::uint8_t* bytes, std::size_t count, int charset, bool symbolFace, DecodedText& out)
{
    // Cleared before the early return, so a reused out never keeps the previous run's text.
    out.text.clear();
    out.bytesPerUnit.clear();
    if (count == 0)
        return;
    out.text.reserve(qsizetype(count));
    out.bytesPerUnit.reserve(count);

    QStringDecoder* decoder = symbolFace ? nullptr : decoderFor(charset);
    if (!decoder) {
        for (std::size_t i = 0; i < count; ++i) {
            out.text.append(QChar(symbolFace ? symbolToUnicode(bytes[i]) : char16_t(bytes[i])));
            out.bytesPerUnit.push_back(1);
        }
        return;
    }

    decoder->resetState();
    if (!isMultiByteCharset(charset)) {
        out.text = decoder->decode(QByteArrayView(reinterpret_cast<const char*>(bytes), qsizetype(count)));
        // As many units as bytes is taken as one byte per unit; any other length is discarded and
        // decoded again below.
        if (std::size_t(out.text.size()) == count) {
            out.bytesPerUnit.assign(count, 1);
            return;
        }
        out.text.clear();
        decoder->resetState();
    }
    // One byte at a time, so each character knows which bytes (and advances) are its own.
    int pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const QString part = decoder->decode(QByteArrayView(reinterpret_cast<const char*>(bytes + i), 1));
        // Counts the bytes taken since the last output: if 0x82 yields nothing and 0xA0 then
        // completes the character, its unit gets 2.
        ++pending;
        if (part.isEmpty())
            continue;
        for (qsizetype k = 0; k < part.size(); ++k) {
            out.text.append(part.at(k));
            out.bytesPerUnit.push_back(k == 0 ? pending : 0);
        }
        pending = 0;
    }
    // Leftover bytes of an unfinished character go to the last unit, so the counts still add up to
    // count; if nothing was decoded, both outputs stay empty.
    if (pending > 0 && !out.bytesPerUnit.empty())
        out.bytesPerUnit.back() += pending;
    decoder->resetState();
}

} // namespace kv::codec::wmf
