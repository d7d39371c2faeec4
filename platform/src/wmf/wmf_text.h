// SPDX-License-Identifier: MIT
// Text bytes in a font's character set, turned into Unicode.
#pragma once
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QStringDecoder;

namespace kv::codec::wmf {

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

    // symbolFace: the face is the Symbol font, whose bytes name Greek letters and signs.
    void decode(const std::uint8_t* bytes, std::size_t count, int charset, bool symbolFace, DecodedText& out);

private:
    QStringDecoder* decoderFor(int charset);
    std::unordered_map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

// The code page name Windows uses for a font charset; nullptr where Latin-1 is all we can do.
const char* codePageOfCharset(int charset);
bool isMultiByteCharset(int charset);
// Unicode for a byte in the Symbol font's own encoding.
char16_t symbolToUnicode(std::uint8_t byte);

} // namespace kv::codec::wmf
