// SPDX-License-Identifier: MIT
// Text bytes in a font's character set, turned into Unicode.
#pragma once
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QStringDecoder;

namespace kv::codec::wmf {

// Fonts whose bytes are codes of their own glyphs rather than text in a code page: drawn with
// another font, their bytes have to become the Unicode characters those glyphs are.
enum class SymbolFont { None, Symbol, Wingdings, MtExtra };

// Which of them a face name is.
SymbolFont symbolFontOf(const QString& face);
// The families that draw the mapped text (the fonts themselves are not on a Linux desktop).
QStringList familiesFor(SymbolFont font);

struct DecodedText {
    QString text;
    // For each UTF-16 unit of text, how many source bytes it stands for (0 for the second
    // unit of a pair), so per-byte advances can be summed per character.
    std::vector<int> bytesPerUnit;
};

class TextDecoder {
public:
    TextDecoder();
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // With a symbol font the bytes are that font's glyph codes, whatever the charset says.
    void decode(const std::uint8_t* bytes, std::size_t count, int charset, SymbolFont font, DecodedText& out);

private:
    QStringDecoder* decoderFor(int charset);
    std::unordered_map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

// The code page name Windows uses for a font charset; nullptr where Latin-1 is all we can do.
const char* codePageOfCharset(int charset);
bool isMultiByteCharset(int charset);
// Unicode for a byte in the Symbol font's own encoding.
char16_t symbolToUnicode(std::uint8_t byte);
// Unicode for a byte of a symbol font; a space where the font's glyph has no character (parts
// of wide embellishments, logos), so that no wrong letter shows in its place.
char32_t symbolFontToUnicode(SymbolFont font, std::uint8_t byte);

} // namespace kv::codec::wmf
