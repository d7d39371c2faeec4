// SPDX-License-Identifier: MIT
// The public BMP and icon test suites in the corpus, read in place, against their renders.
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>

namespace kv::codec::test {
namespace {

QString corpus(const QString& sub)
{
    return QStringLiteral(KORVANEL_CORPUS_DIR "/") + sub;
}

Bytes readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

#define SKIP_WITHOUT(dir)                                                                                              \
    if (!QDir(corpus(dir)).exists())                                                                                   \
    GTEST_SKIP() << "no corpus at " << corpus(dir).toStdString()

QStringList filesIn(const QString& dir, const QStringList& patterns)
{
    QStringList out;
    for (const QString& name : QDir(corpus(dir)).entryList(patterns, QDir::Files, QDir::Name))
        out << dir + "/" + name;
    return out;
}

Decoded decodeFile(const QString& path)
{
    const Bytes b = readFile(corpus(path));
    return decodeBmp(b.data(), b.size());
}

// Decodes path and compares it with reference (from bmp/reference unless a path is given).
void expectMatches(const QString& path, const QString& reference, int tolerance = 0)
{
    SCOPED_TRACE(path.toStdString());
    const Decoded d = decodeFile(path);
    ASSERT_TRUE(d) << "error " << int(d.error);
    const QImage expected(corpus(reference.contains('/') ? reference : "bmp/reference/" + reference));
    ASSERT_FALSE(expected.isNull()) << "cannot read " << reference.toStdString();
    EXPECT_EQ(compareImages(d.image, expected, tolerance), "") << "against " << reference.toStdString();
}

// Where a file's render is not under its own name: the suite renders many variants of one picture.
const std::map<QString, QString> sharedRenders = {
    {"pal1wb", "pal1.png"},          {"pal4rle", "pal4.png"},         {"pal8-0", "pal8.png"},
    {"pal8nonsquare", "pal8nonsquare-e.png"},                         {"pal8os2", "pal8.png"},
    {"pal8rle", "pal8.png"},         {"pal8topdown", "pal8.png"},     {"pal8v4", "pal8.png"},
    {"pal8v5", "pal8.png"},          {"rgb16-565pal", "rgb16-565.png"}, {"rgb16bfdef", "rgb16.png"},
    {"rgb24pal", "rgb24.png"},       {"rgb32", "rgb24.png"},          {"rgb32bf", "rgb24.png"},
    {"rgb32bfdef", "rgb24.png"},
};

TEST(BmpCorpus, EveryGoodFileMatchesItsRender)
{
    SKIP_WITHOUT("bmp/g");
    const QStringList files = filesIn("bmp/g", {"*.bmp"});
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files) {
        const QString base = QFileInfo(path).completeBaseName();
        const auto shared = sharedRenders.find(base);
        const QString reference = shared != sharedRenders.end() ? shared->second : base + ".png";
        expectMatches(path, reference);
    }
}

TEST(BmpCorpus, QuestionableFilesWeDecode)
{
    SKIP_WITHOUT("bmp/q");
    struct Case {
        const char* file;
        const char* reference;
        int tolerance;
    };
    const Case cases[] = {
        // OS/2 headers: 1.x with a short palette and wrong sizes, 2.x of 16, 40 and 64 bytes.
        {"pal8os2sp", "pal8.png", 0},
        {"pal8os2-hs", "pal8.png", 0},
        {"pal8os2-sz", "pal8.png", 0},
        {"pal8os2v2", "pal8.png", 0},
        {"pal8os2v2-16", "pal8.png", 0},
        {"pal8os2v2-sz", "pal8.png", 0},
        {"pal8os2v2-40sz", "pal8.png", 0},
        {"rgb24rle24", "pal8.png", 0},
        // The 52- and 56-byte headers.
        {"rgb32h52", "rgb24.png", 0},
        {"rgba32h56", "rgba32.png", 0},
        // Palettes: too long, a gap before the bits, one entry, 2 bits.
        {"pal8oversizepal", "pal8.png", 0},
        {"rgb24largepal", "rgb24.png", 0},
        {"pal8offs", "pal8.png", 0},
        {"pal1p1", "pal1p1.png", 0},
        {"pal2", "pal2.png", 0},
        {"pal2color", "pal2color.png", 0},
        // RLE with pixels skipped by deltas or never reached: transparent.
        {"pal4rletrns", "pal4rletrns.png", 0},
        {"pal4rlecut", "pal4rlecut.png", 0},
        {"pal8rletrns", "pal8rletrns.png", 0},
        {"pal8rlecut", "pal8rlecut.png", 0},
        // Bit fields of odd widths, with and without alpha.
        {"rgb16-231", "rgb16-231.png", 0},
        {"rgb16-3103", "rgb16-3103.png", 0},
        {"rgb32-7187", "rgb32-7187.png", 0},
        {"rgb32-111110", "rgb24.png", 1}, // 10- and 11-bit channels do not round-trip exactly
        {"rgb32-xbgr", "rgb24.png", 0},
        {"rgba16-1924", "rgba16-1924.png", 0},
        {"rgba16-4444", "rgba16-4444.png", 0},
        {"rgba16-5551", "rgba16-5551.png", 0},
        {"rgba32-1", "rgba32.png", 0},
        {"rgba32-2", "rgba32.png", 0},
        {"rgba32-1010102", "rgba32-1010102.png", 0},
        {"rgba32-61754", "rgba32-61754.png", 0},
        {"rgba32-81284", "rgba32-81284.png", 0},
        {"rgba32abf", "rgba32.png", 0},
        // Unused bits stay unused: no transparency from them.
        {"rgb32fakealpha", "rgb24.png", 0},
        {"rgb16faketrns", "rgb16.png", 0},
        // Colour profiles are not applied; these carry the identity.
        {"rgb24prof", "rgb24.png", 0},
        {"rgb24lprof", "rgb24.png", 0},
        // Embedded streams.
        {"rgb24png", "rgb24.png", 0},
        {"rgb24jpeg", "rgb24.jpg", 2},
    };
    for (const Case& c : cases)
        expectMatches(QStringLiteral("bmp/q/%1.bmp").arg(c.file), c.reference, c.tolerance);
}

TEST(BmpCorpus, RlePixelsLeftOutAreTransparentBlack)
{
    SKIP_WITHOUT("bmp/q");
    // The suite's "-b" renders show them on black.
    for (const char* name : {"pal4rletrns", "pal4rlecut", "pal8rletrns", "pal8rlecut"}) {
        SCOPED_TRACE(name);
        const Decoded d = decodeFile(QStringLiteral("bmp/q/%1.bmp").arg(name));
        ASSERT_TRUE(d);
        EXPECT_EQ(d.image.format(), QImage::Format_ARGB32);
        QImage onBlack(d.image.size(), QImage::Format_RGB32);
        onBlack.fill(Qt::black);
        QPainter(&onBlack).drawImage(0, 0, d.image);
        const QImage expected(corpus(QStringLiteral("bmp/reference/%1-b.png").arg(name)));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(compareImages(onBlack, expected), "");
    }
}

// Every file of a folder decodes or is refused; so does every prefix of it, and the header
// with bytes overwritten. ASan and the test's timeout catch what a refusal would hide.
void survivesDamage(const QString& path, bool mutateHeader)
{
    SCOPED_TRACE(path.toStdString());
    const Bytes b = readFile(corpus(path));
    ASSERT_FALSE(b.empty());
    auto tryAll = [](const Bytes& bytes) {
        const bool icon = looksLikeIcon(bytes.data(), bytes.size());
        const std::optional<QSize> size = icon ? probeIcon(bytes.data(), bytes.size()) : probeBmp(bytes.data(), bytes.size());
        // A damaged size can ask for hundreds of megabytes, legitimately; the limit itself is
        // tested elsewhere, and filling such images here only makes the test slow.
        if (size && std::int64_t(size->width()) * size->height() > 2'000'000)
            return;
        const Decoded d = icon ? decodeIcon(bytes.data(), bytes.size()) : decodeBmp(bytes.data(), bytes.size());
        EXPECT_EQ(d.error == DecodeError::None, !d.image.isNull());
        if (!icon && bytes.size() > 14)
            (void)decodeDib(bytes.data() + 14, bytes.size() - 14);
    };
    tryAll(b);
    // Exact copies so that ASan sees any read past the end.
    const std::size_t step = std::max<std::size_t>(1, b.size() / 64);
    for (std::size_t n = 0; n < b.size(); n += n < 200 ? 1 : step)
        tryAll(Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)));
    if (!mutateHeader)
        return;
    // 0 and FF in any header byte, and 1 (which keeps sizes modest when it lands in a size).
    for (std::size_t at = 0; at < std::min<std::size_t>(b.size(), 14 + 124 + 16); ++at) {
        for (std::uint8_t v : {0x00, 0xFF, 0x01}) {
            Bytes m = b;
            m[at] = v;
            tryAll(m);
        }
    }
}

TEST(BmpCorpus, BadFilesAreRefusedOrDecodedWithoutHarm)
{
    SKIP_WITHOUT("bmp/b");
    for (const QString& path : filesIn("bmp/b", {"*.bmp"}))
        survivesDamage(path, true);
    // The ones whose header cannot be used are refused; a too-large one says so.
    for (const char* name : {"badbitcount", "badheadersize", "badwidth"})
        EXPECT_EQ(decodeFile(QStringLiteral("bmp/b/%1.bmp").arg(name)).error, DecodeError::NotAPicture) << name;
    EXPECT_EQ(decodeFile("bmp/b/reallybig.bmp").error, DecodeError::TooLarge);
    // An index past the palette is black, not an error.
    EXPECT_TRUE(decodeFile("bmp/b/pal8badindex.bmp"));
}

TEST(BmpCorpus, OtherFilesSurviveDamage)
{
    SKIP_WITHOUT("bmp/g");
    for (const char* dir : {"bmp/g", "bmp/q", "bmp/x"}) {
        if (!QDir(corpus(dir)).exists())
            continue;
        for (const QString& path : filesIn(dir, {"*.bmp"}))
            survivesDamage(path, true);
    }
    // An OS/2 bitmap array gives its first bitmap.
    if (QFile::exists(corpus("bmp/x/ba-bm.bmp")))
        expectMatches("bmp/x/ba-bm.bmp", "pal8.png");
}

TEST(BmpCorpus, ProbeAgreesWithDecode)
{
    SKIP_WITHOUT("bmp/g");
    for (const char* dir : {"bmp/g", "bmp/q", "bmp/b"}) {
        for (const QString& path : filesIn(dir, {"*.bmp"})) {
            SCOPED_TRACE(path.toStdString());
            const Bytes b = readFile(corpus(path));
            const Decoded d = decodeBmp(b.data(), b.size());
            const std::optional<QSize> probed = probeBmp(b.data(), b.size());
            if (d) {
                ASSERT_TRUE(probed.has_value());
                EXPECT_EQ(*probed, d.image.size());
            }
        }
    }
}

TEST(IconCorpus, MozillaIconsMatchTheirRenders)
{
    SKIP_WITHOUT("ico/mozilla");
    // The mixed file holds 48, 32, 24 and 16 pixel images; 32 is the one chosen.
    const std::map<QString, QString> renders = {{"mixed-bmp-png.ico", "mixed-bmp-png32.png"}};
    int compared = 0;
    for (const QString& folder : QDir(corpus("ico/mozilla")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (folder == "ico-bmp-corrupted")
            continue;
        const QString dir = "ico/mozilla/" + folder;
        for (const QString& path : filesIn(dir, {"*.ico", "*.cur"})) {
            SCOPED_TRACE(path.toStdString());
            const QFileInfo info(path);
            const auto named = renders.find(info.fileName());
            const QString reference =
                dir + "/" + (named != renders.end() ? named->second : info.completeBaseName() + ".png");
            const Bytes b = readFile(corpus(path));
            ASSERT_TRUE(looksLikeIcon(b.data(), b.size()));
            const Decoded d = decodeIcon(b.data(), b.size());
            ASSERT_TRUE(d) << "error " << int(d.error);
            EXPECT_EQ(probeIcon(b.data(), b.size()), d.image.size());
            const QImage expected(corpus(reference));
            ASSERT_FALSE(expected.isNull()) << "cannot read " << reference.toStdString();
            EXPECT_EQ(compareImages(d.image, expected), "") << "against " << reference.toStdString();
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(IconCorpus, CorruptedIconsAreRefused)
{
    SKIP_WITHOUT("ico/mozilla/ico-bmp-corrupted");
    const QStringList files = filesIn("ico/mozilla/ico-bmp-corrupted", {"*.ico"});
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const Bytes b = readFile(corpus(path));
        EXPECT_EQ(decodeIcon(b.data(), b.size()).error, DecodeError::NotAPicture);
        survivesDamage(path, false);
    }
}

TEST(IconCorpus, OtherIconsSurviveDamage)
{
    SKIP_WITHOUT("ico");
    QStringList files;
    for (const char* dir : {"ico/order", "ico/png", "ico/mozilla/ico-mixed", "ico/mozilla/ico-png",
                               "ico/mozilla/cur", "ico/mozilla/ico-bmp-4bpp"})
        files << filesIn(dir, {"*.ico", "*.cur"});
    for (const QString& path : files)
        survivesDamage(path, false);
    // Of two equal PNG images, the first.
    if (QFile::exists(corpus("ico/png/2png.ico"))) {
        const Bytes b = readFile(corpus("ico/png/2png.ico"));
        const Decoded d = decodeIcon(b.data(), b.size());
        ASSERT_TRUE(d);
        EXPECT_EQ(compareImages(d.image, QImage(corpus("ico/png/2png1.png"))), "");
    }
}

} // namespace
} // namespace kv::codec::test
