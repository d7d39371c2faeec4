// SPDX-License-Identifier: MIT
// The picture loader on arbitrary bytes, through a file as the Open command gives it. Built once
// as it stands and once per format family: KV_FUZZ_FAMILY overwrites the first bytes with that
// family's signature, so that the search spends its time past the content sniffing.
#include "codec/codec.h"
#include "fuzz_support.h"

#include <kv/error.h>

#include <cstring>
#include <vector>

#ifndef KV_FUZZ_FAMILY
#define KV_FUZZ_FAMILY 0
#endif

namespace {

enum Family { Any = 0, Bmp = 1, Icon = 2, Jpeg = 3, Gif = 4, Metafile = 5 };

std::vector<std::uint8_t> withSignature(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    auto stamp = [&](std::initializer_list<std::uint8_t> magic) {
        if (bytes.size() < magic.size())
            bytes.resize(magic.size());
        std::copy(magic.begin(), magic.end(), bytes.begin());
    };
    switch (KV_FUZZ_FAMILY) {
    case Bmp:
        stamp({ 'B', 'M' });
        break;
    case Icon:
        // Icon or cursor, as the input's third byte says.
        stamp({ 0, 0, std::uint8_t(size > 2 && (data[2] & 1) ? 1 : 2), 0 });
        break;
    case Jpeg:
        stamp({ 0xFF, 0xD8, 0xFF });
        break;
    case Gif:
        stamp({ 'G', 'I', 'F', '8', std::uint8_t(size > 4 && (data[4] & 1) ? '7' : '9'), 'a' });
        break;
    case Metafile:
        // Placeable or not, as the input's first byte says.
        if (size > 0 && (data[0] & 1))
            stamp({ 0xD7, 0xCD, 0xC6, 0x9A });
        else
            stamp({ 1, 0, 9, 0 });
        break;
    default:
        break;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::startToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static kv::fuzz::InputFile file;
    const std::vector<std::uint8_t> bytes = withSignature(data, size);
    // Our decoders fill the whole declared picture however few bytes follow; a few such inputs
    // of hundreds of megabytes each would take all the time. Their sizes are checked without
    // decoding by the tests; here only pictures up to 64 megabytes are decoded.
    using namespace kv::codec;
    const std::optional<QSize> declared = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'
        ? probeBmp(bytes.data(), bytes.size())
        : looksLikeIcon(bytes.data(), bytes.size()) ? probeIcon(bytes.data(), bytes.size()) : std::nullopt;
    if (declared && qint64(declared->width()) * declared->height() > qint64(4096) * 4096
        && qint64(declared->width()) * declared->height() <= maxDecodedBytes / 4)
        return 0;
    kv::Picture picture;
    try {
        picture = kv::LoadPicture(file.write(bytes.data(), bytes.size()));
    } catch (const kv::Error& error) {
        switch (error.number()) {
        case kv::ErrorNumber::InvalidPicture:
        case kv::ErrorNumber::OutOfMemory:
            return 0;
        default:
            // A file that is there and readable is refused only as no picture or too large.
            __builtin_trap();
        }
    }
    kv::fuzz::exercise(picture);
    return 0;
}
