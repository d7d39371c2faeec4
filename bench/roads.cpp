// SPDX-License-Identifier: MIT
#include "roads.h"
#include "limits.h"
#include "memory.h"
#include "picture_p.h"
#include "viewer/display_rules.h"
#include "viewer/viewer_window.h"
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fakes.h>
#include <functional>
#include <kv/app.h>
#include <kv/error.h>
#include <kv/stretch_blt.h>
#include <map>
#include <memory>
#include <optional>
#include <widget_access.h>

namespace kvbench {

// Times the viewer's work beside library limits and other programs, and prints how they compare.
// prepare sets up the shared fakes and pictures, registerRoads registers closures that return
// milliseconds, and road files each result by key in samples, failures or notRun. measureProcesses
// then starts this binary again for runCase, which reports memory and cold start times as text.
// printReport joins everything by key, so a key must be spelled alike where it is registered and
// where it is printed. finish comes last, as the roads use the viewer, pictures and fakes until
// then.
std::chrono::steady_clock::time_point processStart;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The viewing area's inner size (the viewer's definition).
const QSize area(389, 277);

// Asks the viewer's own planner, so the limits and Qt's roads scale to the size that the viewer
// would choose.
QSize fittedTarget(QSize picture)
{
    const korvanel::FittedSize t
        = korvanel::PlanFittedSize(float(area.width()), float(area.height()), float(picture.width()), float(picture.height()));
    return QSize(t.width, t.height);
}

// Milliseconds by key. Google Benchmark may enter a road several times while it settles on an
// iteration count, and the times of all those rounds are kept here.
std::map<std::string, std::vector<double>> samples;
// Our own roads that failed: these fail the run.
std::map<std::string, std::string> failures;
// Comparisons that could not be made (a tool missing, or unable to read the file): reported only.
std::map<std::string, std::string> notRun;

// Our roads, as against the limits and peers set beside them.
bool isOurs(const std::string& key) { return key.rfind("ours/", 0) == 0 || key == "start/viewer" || key == "metafile/ours"; }

// Gives nothing when the key has no samples, which the report shows as a row that was not run. It
// works on a copy because nth_element reorders, and for an even count it takes the upper middle:
// of 4 values, the third smallest.
std::optional<double> median(const std::string& key)
{
    auto it = samples.find(key);
    if (it == samples.end() || it->second.empty())
        return std::nullopt;
    std::vector<double> v = it->second;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<kv::test::FakeServices> fakes;

// viewerStartOnce counts on this call to bring the form up again after unloadViewer, so it is more
// than a plain lookup.
korvanel::Form1& viewer()
{
    korvanel::Form1& form = korvanel::instances::Form1.get();
    return form;
}

// Pending events run here, so what the unload leaves in the queue does not fall into the next
// measured time.
void unloadViewer()
{
    kv::Unload(korvanel::instances::Form1);
    kv::test::processEvents();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// ---- our roads, each once; a negative time is a failure

// Open through the dialog until the viewing area has been painted.
double openOnce(const QString& path, bool fitted, QSize expected)
{
    korvanel::Form1& form = viewer();
    // The check takes -1 for on and 0 for off. It is set before the clock starts, as is the answer
    // that the fake dialog will give to cmdOpen_Click.
    form.Fittoscreen.setChecked(fitted ? -1 : 0);
    fakes->dialogs->openAnswers.push_back(path.toStdString());
    QPixmap shown;
    const auto start = Clock::now();
    form.cmdOpen_Click();
    // Grabbing the widget renders it at once, so the time covers painting and does not wait for
    // the event loop.
    shown = kv::test::widgetOf(form.picContainer)->grab();
    const double ms = msSince(start);
    const QSize box(int(form.picPicture.ScaleWidth()), int(form.picPicture.ScaleHeight()));
    // Guards against a fast but wrong result. For a 6000x4000 picture, fitted needs a box of
    // 389x277 with a buffer picture still 6000 wide, and actual size needs a box of 6000x4000.
    const bool right = fitted ? (box == area && form.picBuffer.picture().width() == expected.width())
                              : box == expected;
    // Back to an empty display, outside the measured time.
    form.picPicture = kv::LoadPicture();
    form.picBuffer = kv::LoadPicture();
    kv::test::processEvents();
    // A negative value can't be a real duration, so road reads it as a failure and stores no
    // sample.
    return right ? ms : -1;
}

// Expects the picture to be on the clipboard already; the road that calls it puts it there before
// this clock starts.
double pasteOnce()
{
    korvanel::Form1& form = viewer();
    form.Fittoscreen.setChecked(-1);
    QPixmap shown;
    const auto start = Clock::now();
    form.mnuPaste_Click();
    shown = kv::test::widgetOf(form.picContainer)->grab();
    const double ms = msSince(start);
    // A message box counts as a failure too, even when a picture did arrive.
    const bool right = form.picBuffer.picture().width() > 0 && fakes->dialogs->boxes.empty();
    form.picPicture = kv::LoadPicture();
    form.picBuffer = kv::LoadPicture();
    kv::test::processEvents();
    return right ? ms : -1;
}

double stretchOnce(const kv::Picture& source)
{
    korvanel::Form1& form = viewer();
    form.picBuffer = source;
    // Sizes the target box as in a fitted display and then clears it, all before the clock, so
    // that only the stretch itself is timed.
    form.picPicture.setWidth(float(area.width()));
    form.picPicture.setHeight(float(area.height()));
    form.picPicture = kv::LoadPicture();
    const QSize target = fittedTarget(QSize(source.width(), source.height()));
    const auto start = Clock::now();
    // The whole source goes into the fitted size, from one box's device context to the other's,
    // with no painting on screen.
    const auto done = kv::StretchBlt(form.picPicture.hDC(), 0, 0, target.width(), target.height(), form.picBuffer.hDC(),
        0, 0, source.width(), source.height(), kv::SRCCOPY);
    const double ms = msSince(start);
    form.picBuffer = kv::LoadPicture();
    return done ? ms : -1;
}

// Counts paint events, to tell when a new window has been painted for the first time.
class PaintWatch : public QObject {
public:
    // A filter on the application object sees the events of every object in the GUI thread, so the
    // new window need not exist yet. The application must therefore exist before a PaintWatch and
    // outlive it.
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;
    int paints = 0;
    // Lets events run until the window system has had the new window painted (a repaint
    // paints the whole tree before it returns to the event loop).
    void untilPainted()
    {
        // Gives up after 5 seconds if no paint comes, leaving paints at 0 for the caller to test.
        const auto start = Clock::now();
        while (paints == 0 && msSince(start) < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to its receiver; true would swallow the paint that is being
        // counted.
        return false;
    }
};

// The peer for the viewer's start: a plain Qt window with a comparable menu bar and an empty
// centre. The caller owns the window and deletes it.
QMainWindow* bareWindow()
{
    auto* window = new QMainWindow;
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("File"));
    for (const char* name : { "Open", "Copy", "Paste", "Print" })
        file->addAction(QString::fromLatin1(name));
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"));
    window->menuBar()->addMenu(QStringLiteral("Options"))->addAction(QStringLiteral("Fit To Screen"))->setCheckable(true);
    window->menuBar()->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("About"));
    window->setCentralWidget(new QWidget);
    window->showMaximized();
    return window;
}

double bareStartOnce()
{
    // The watch must stand before the window is made, or an early paint would go uncounted.
    PaintWatch watch;
    const auto start = Clock::now();
    QMainWindow* window = bareWindow();
    watch.untilPainted();
    const double ms = msSince(start);
    // Deleting the window and running its last events stay outside the time, which was taken
    // above.
    delete window;
    kv::test::processEvents();
    return ms;
}

double viewerStartOnce()
{
    // An already loaded form would make the start look nearly free, so it is unloaded before the
    // clock as well as after.
    unloadViewer();
    PaintWatch watch;
    const auto start = Clock::now();
    viewer();
    watch.untilPainted();
    const double ms = msSince(start);
    unloadViewer();
    // Without a paint the time is only the 5-second wait, so it counts as a failure.
    return watch.paints > 0 ? ms : -1;
}

// ---- registration

void road(const std::string& key, std::function<double()> once, double minTime)
{
    // The closure keeps its own copies of key and once, as it runs long after this call has
    // returned.
    benchmark::RegisterBenchmark(key.c_str(), [key, once](benchmark::State& state) {
        for (auto _ : state) {
            const double ms = once();
            if (ms < 0) {
                // The same bad result has two weights: a failure of our own road makes printReport
                // return false, while a peer's is only listed.
                if (isOurs(key))
                    failures[key] = "wrong result";
                else
                    notRun[key] = "it failed when measured";
                // Google Benchmark wants the loop left after SkipWithError, hence the break.
                state.SkipWithError("wrong result");
                break;
            }
            samples[key].push_back(ms);
            // Manual time is given in seconds, so 250 ms goes in as 0.25. Work that a road does
            // outside its own clock, such as clearing the viewer, stays out of the benchmark's
            // figures.
            state.SetIterationTime(ms / 1000.0);
        }
    })->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(minTime);
}

struct Jpeg {
    std::string name;
    QString path;
    QSize size;
};

// Used twice: as the clipboard's content for pasting and as the source for Qt's smooth scaling
// limit.
QImage clipboardPicture;
kv::Picture decodedPhoto;
// Loaded from the baseline JPEG, where decodedPhoto is built from an image in memory; the two
// stretchblt roads differ in this source.
kv::Picture lazyPhoto;
// The closures hold references to these vectors. A std::map keeps its elements in place when more
// are added, so those references stay good; a container that moves its elements would break them.
std::map<std::string, std::vector<std::uint8_t>> limitBuffers;
bool quickRun = false;
std::string metafileNote;

// True when the picture has any pixel that is not fully transparent.
bool drawsSomething(const QImage& image)
{
    // One known layout lets each pixel be read as a QRgb with its alpha on top, whatever format
    // the image came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return true;
    }
    return false;
}

// Runs convert on one metafile; the size of the PNG that it wrote, or an invalid size.
QSize convertOnce(const QString& convert, const QString& file, const QString& png, QString* error = nullptr)
{
    // Removes the PNG of an earlier run first; otherwise a convert that wrote nothing would seem
    // to have succeeded.
    QFile::remove(png);
    QProcess process;
    process.start(convert, { QStringLiteral("-density"), QStringLiteral("96"), file, png });
    // Waits up to 60 seconds, then counts as not run. A crash fails here, and a nonzero exit code
    // fails below.
    const bool ran = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    // Only the first line of the error output is kept, so that it fits in one cell of the report's
    // table.
    if (error)
        *error = QString::fromLocal8Bit(process.readAllStandardError()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!ran || process.exitCode() != 0 || !QFileInfo::exists(png))
        return {};
    // Asks the reader for the size and not for the image, so decoding the PNG does not add to
    // convert's time.
    return QImageReader(png).size();
}

// Empty when convert reads both metafiles, else why it does not (Debian keeps its metafile
// reader in libmagickcore-6.q16-6-extra).
QString convertRefuses(const QString& convert, const QString& metafile, const QString& tiny, const QString& dir)
{
    // Both files must work, because the drawing time is the difference between their two runs. The
    // first one refused gives the reason.
    for (const QString& file : { metafile, tiny }) {
        QString error;
        if (!convertOnce(convert, file, dir + QStringLiteral("/probe.png"), &error).isValid())
            return QStringLiteral("convert cannot read %1: %2")
                .arg(QFileInfo(file).fileName(), error.isEmpty() ? QStringLiteral("no picture made") : error);
    }
    return {};
}

} // namespace

void prepare(const PictureSet& set, bool quick)
{
    quickRun = quick;
    // The fakes come before anything that opens the viewer, since the roads queue their dialog
    // answers in them.
    fakes = std::make_unique<kv::test::FakeServices>();
    fakes->sound->playAll = true;
    kv::App.setPath("/opt/korvanel");
    clipboardPicture = photoLike(set.photoSize, 3);
    decodedPhoto = kv::test::pictureOf(clipboardPicture);
    lazyPhoto = kv::LoadPicture(set.baseline.toStdString());
}

// Only registers, apart from reading files and trial runs; the measured work starts when main runs
// the benchmarks. The closures therefore copy paths and sizes out of set and out of the loop
// variables, which are gone or changed by then.
void registerRoads(const PictureSet& set, bool quick)
{
    const double t = quick ? 0.01 : 1.0;

    // Start-up first, while nothing else has warmed the viewer's own pictures.
    road("start/bare-window", bareStartOnce, t);
    road("start/viewer", viewerStartOnce, t);

    const std::vector<Jpeg> jpegs { { "baseline", set.baseline, set.photoSize }, { "progressive", set.progressive, set.photoSize },
        { "huge", set.huge, set.hugeSize } };
    for (const Jpeg& j : jpegs) {
        // The JPEG is read into memory once, so the libjpeg limits leave out the disk, while the
        // Qt and viewer roads open the file by its path each time.
        const QByteArray bytes = readAll(j.path);
        // The smallest decode that still covers the fitted size is the limit for a fitted open.
        const int dct = dctScaleFor(j.size, fittedTarget(j.size));
        std::vector<std::uint8_t>& full = limitBuffers["full/" + j.name];
        std::vector<std::uint8_t>& scaled = limitBuffers["dct/" + j.name];
        decodeInto(bytes, 8, full); // maps the pages before any measured run
        decodeInto(bytes, dct, scaled);
        // The byte array is captured by value, the large buffer by reference to its place in
        // limitBuffers.
        road("limit/jpeg-full/" + j.name, [bytes, &full] {
            const auto start = Clock::now();
            return decodeInto(bytes, 8, full).isEmpty() ? -1 : msSince(start);
        }, t);
        road("qt/read/" + j.name, [path = j.path] {
            const auto start = Clock::now();
            QImageReader reader(path);
            const QImage image = reader.read();
            return image.isNull() ? -1 : msSince(start);
        }, t);
        road("ours/open-actual/" + j.name, [path = j.path, size = j.size] { return openOnce(path, false, size); }, t);
        road("limit/jpeg-dct/" + j.name, [bytes, dct, &scaled] {
            const auto start = Clock::now();
            return decodeInto(bytes, dct, scaled).isEmpty() ? -1 : msSince(start);
        }, t);
        // Decodes at full size and then shrinks, unlike the next road, which tells the reader the
        // wanted size before it decodes.
        road("qt/read-scaled/" + j.name, [path = j.path, target = fittedTarget(j.size)] {
            const auto start = Clock::now();
            QImageReader reader(path);
            const QImage image = reader.read().scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image.isNull() ? -1 : msSince(start);
        }, t);
        road("qt/scaled-size/" + j.name, [path = j.path, target = fittedTarget(j.size)] {
            const auto start = Clock::now();
            QImageReader reader(path);
            reader.setScaledSize(target);
            const QImage image = reader.read();
            return image.isNull() ? -1 : msSince(start);
        }, t);
        road("ours/open-fitted/" + j.name, [path = j.path, size = j.size] { return openOnce(path, true, size); }, t);
    }

    struct Other {
        std::string name;
        QString path;
        QSize size;
    };
    std::vector<Other> others { { "bmp", set.bmp, set.photoSize } };
    // Without a GIF its roads are not registered at all, and the report fills those rows with the
    // reason in gifNote.
    if (!set.gif.isEmpty())
        others.push_back({ "gif", set.gif, set.gifSize });
    std::vector<std::uint8_t>& bmpBuffer = limitBuffers["bmp"];
    convertBmpInto(set.bmp, bmpBuffer); // maps the pages before any measured run
    // Opens and maps the file in each run, so mapping counts in this limit, unlike the JPEG ones.
    road("limit/bmp-convert", [path = set.bmp, &bmpBuffer] {
        const auto start = Clock::now();
        return convertBmpInto(path, bmpBuffer).isEmpty() ? -1 : msSince(start);
    }, t);
    for (const Other& o : others) {
        road("qt/read/" + o.name, [path = o.path] {
            const auto start = Clock::now();
            const QImage image = QImageReader(path).read();
            return image.isNull() ? -1 : msSince(start);
        }, t);
        road("ours/open-actual/" + o.name, [path = o.path, size = o.size] { return openOnce(path, false, size); }, t);
        road("qt/read-scaled/" + o.name, [path = o.path, target = fittedTarget(o.size)] {
            const auto start = Clock::now();
            const QImage image = QImageReader(path).read().scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image.isNull() ? -1 : msSince(start);
        }, t);
        road("ours/open-fitted/" + o.name, [path = o.path, size = o.size] { return openOnce(path, true, size); }, t);
    }

    road("limit/qt-smooth-scale", [target = fittedTarget(set.photoSize)] {
        const auto start = Clock::now();
        const QImage image = clipboardPicture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image.isNull() ? -1 : msSince(start);
    }, t);
    road("ours/paste-fitted", [] {
        // Runs before each paste but outside pasteOnce's clock, so the cost of filling the
        // clipboard is not counted.
        QGuiApplication::clipboard()->setImage(clipboardPicture);
        return pasteOnce();
    }, t);
    road("ours/stretchblt/bitmap", [] { return stretchOnce(decodedPhoto); }, t);
    road("ours/stretchblt/jpeg", [] { return stretchOnce(lazyPhoto); }, t);

    if (!set.metafile.isEmpty()) {
        const QString convert = findConvert();
        // A drawing that is transparent throughout would still give a time, and a fine one, so a
        // note goes under the table.
        if (!drawsSomething(kv::LoadPicture(set.metafile.toStdString()).data()->fullImage()))
            metafileNote = "our metafile player draws nothing of " + QFileInfo(set.metafile).fileName().toStdString()
                + ": the time says nothing";
        // Loading and drawing are timed together, since convert also has to read its file. Asking
        // for the full image makes the picture produce its pixels inside the clock.
        road("metafile/ours", [path = set.metafile] {
            const auto start = Clock::now();
            const kv::Picture picture = kv::LoadPicture(path.toStdString());
            const QImage& image = picture.data()->fullImage();
            return image.isNull() ? -1 : msSince(start);
        }, t);
        // convert's time less its own start-up (the process, its modules, the metafile reader
        // and the PNG writer), timed on a 1x1 metafile.
        const QString tiny = set.dir + QStringLiteral("/one-pixel.wmf");
        // The tests run in this order because each needs the one before: a program to call, a tiny
        // file to give it, then a trial on both files. An empty result means that convert can be
        // timed.
        const QString why = convert.isEmpty() ? QStringLiteral("no ImageMagick convert")
            : !writeTinyMetafile(tiny)      ? QStringLiteral("cannot write the 1x1 metafile")
                                            : convertRefuses(convert, set.metafile, tiny, set.dir);
        if (!why.isEmpty()) {
            // Both keys get the reason, so each row that needs either one can show why it is
            // empty.
            for (const char* key : { "metafile/convert", "metafile/convert-start" })
                notRun[key] = why.toStdString();
        } else {
            // Loaded only for its size, which the closure compares with that of convert's PNG.
            const kv::Picture picture = kv::LoadPicture(set.metafile.toStdString());
            road("metafile/convert", [convert, file = set.metafile, png = set.dir + QStringLiteral("/metafile.png"),
                size = QSize(picture.width(), picture.height())] {
                const auto start = Clock::now();
                const QSize made = convertOnce(convert, file, png);
                const double ms = msSince(start);
                // Static, so the sizes are compared on the first run only and a difference is told
                // once, not once per iteration. It is also outside the measured time.
                static bool told = false;
                if (!told && made.isValid() && made != size)
                    std::fprintf(stderr, "korvanel_bench: convert drew %dx%d, we draw %dx%d\n", made.width(),
                        made.height(), size.width(), size.height());
                told = true;
                return made.isValid() ? ms : -1.0;
            }, quick ? 0.01 : 2.0);
            // The same command on the tiny file; printReport subtracts its median from that of the
            // full run.
            road("metafile/convert-start", [convert, tiny, png = set.dir + QStringLiteral("/one-pixel.png")] {
                const auto start = Clock::now();
                const QSize made = convertOnce(convert, tiny, png);
                const double ms = msSince(start);
                return made.isValid() ? ms : -1.0;
            }, quick ? 0.01 : 2.0);
        }
    }
}

// ---- one case in its own process

int runCase(const std::string& name, const PictureSet& set)
{
    kv::test::FakeServices services;
    services.sound->playAll = true;
    kv::App.setPath("/opt/korvanel");
    // The roads' helpers reach the services through fakes, but here the object is on the stack.
    // Release takes the pointer back on every return, or fakes would later delete what it doesn't
    // own; being declared after services, it is destroyed before them.
    fakes.reset(&services);
    struct Release {
        ~Release() { (void)fakes.release(); }
    } release;

    const std::map<std::string, std::pair<QString, QSize>> pictures { { "baseline", { set.baseline, set.photoSize } },
        { "progressive", { set.progressive, set.photoSize } }, { "huge", { set.huge, set.hugeSize } },
        { "bmp", { set.bmp, set.photoSize } }, { "gif", { set.gif, set.gifSize } } };

    // Times here count from main's first statement, so they include setting up the toolkit, which
    // the start roads inside the parent leave out.
    report("ready_ms", std::to_string(msSince(processStart)));
    if (name == "bare") {
        PaintWatch watch;
        QMainWindow* window = bareWindow();
        report("loaded_ms", std::to_string(msSince(processStart)));
        watch.untilPainted();
        // measureProcesses reads this value for the cold start row; ready_ms and loaded_ms only
        // split the same span into steps.
        report("elapsed_ms", std::to_string(msSince(processStart)));
        delete window;
        return 0;
    }
    if (name == "viewer") {
        PaintWatch watch;
        viewer();
        report("loaded_ms", std::to_string(msSince(processStart)));
        watch.untilPainted();
        report("elapsed_ms", std::to_string(msSince(processStart)));
        unloadViewer();
        return 0;
    }
    for (const char* mode : { "open-actual-", "open-fitted-" }) {
        if (name.rfind(mode, 0) != 0)
            continue;
        // The rest of the name picks the picture: "open-fitted-baseline" loses its first 12
        // characters and leaves "baseline". An unknown picture, or a GIF that was never made, ends
        // with status 3.
        const auto it = pictures.find(name.substr(std::strlen(mode)));
        if (it == pictures.end() || it->second.first.isEmpty())
            return 3;
        const bool fitted = std::strcmp(mode, "open-fitted-") == 0;
        korvanel::Form1& form = viewer();
        // Lets the start-up settle before the open, as a user would meet it.
        kv::test::processEvents();
        form.Fittoscreen.setChecked(fitted ? -1 : 0);
        services.dialogs->openAnswers.push_back(it->second.first.toStdString());
        form.cmdOpen_Click();
        // Forces the painting, so that the memory it takes is part of the peak that main reports
        // afterwards.
        const QPixmap shown = kv::test::widgetOf(form.picContainer)->grab();
        kv::test::processEvents();
        if (!fitted) {
            // The AutoRedraw box shows the picture's own pixels, not a copy of them.
            const kv::Picture picture = form.picPicture.picture();
            const kv::Picture image = form.picPicture.Image();
            // Equal addresses of the first pixel mean one shared buffer. A picture not yet decoded
            // counts as not shared, and is tested first because fullImage is the call that would
            // need its pixels.
            const bool shares = !picture.isEmpty() && picture.data()->isDecoded()
                && image.data()->fullImage().constBits() == picture.data()->fullImage().constBits();
            report("shares", shares ? "1" : "0");
        }
        // Four bytes per pixel: 6000x4000 gives 96000000, about 91.6 MiB. The 64-bit factor comes
        // first so that the product can't overflow an int.
        report("decoded_bytes", std::to_string(qint64(it->second.second.width()) * it->second.second.height() * 4));
        unloadViewer();
        return 0;
    }
    if (name == "metafile-png") {
        // Our drawing of the metafile, to set beside convert's.
        if (set.metafile.isEmpty())
            return 3;
        const kv::Picture picture = kv::LoadPicture(set.metafile.toStdString());
        const QString png = set.dir + QStringLiteral("/metafile-ours.png");
        report("size", std::to_string(picture.width()) + "x" + std::to_string(picture.height()));
        report("png", png.toStdString());
        return picture.data()->fullImage().save(png, "PNG") ? 0 : 1;
    }
    if (name == "paste-fitted") {
        korvanel::Form1& form = viewer();
        // The picture is made in this process and put on its clipboard, so both copies count in
        // the peak.
        QGuiApplication::clipboard()->setImage(photoLike(set.photoSize, 3));
        form.Fittoscreen.setChecked(-1);
        form.mnuPaste_Click();
        const QPixmap shown = kv::test::widgetOf(form.picContainer)->grab();
        kv::test::processEvents();
        unloadViewer();
        return 0;
    }
    // An unknown name is an error, which runSelf turns into ok = false for the parent.
    return 3;
}

// ---- processes and the report

namespace {

struct MemoryCase {
    std::string name;
    std::string label;
    long peakKiB = 0;
    bool ok = false;
    std::map<std::string, std::string> values;
};
std::vector<MemoryCase> memoryCases;
std::vector<double> coldBare, coldViewer;

// The pointer leads into memoryCases and lasts only until that vector grows, so ask for it after
// all cases have run.
const MemoryCase* memoryCase(const std::string& name)
{
    for (const auto& c : memoryCases)
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace

void measureProcesses(const PictureSet& set, bool quick)
{
    const std::vector<std::string> common { "--dir=" + set.dir.toStdString() };
    auto run = [&](const std::string& name) {
        std::vector<std::string> arguments = common;
        arguments.push_back("--case=" + name);
        // The child works out picture sizes from this flag, so without it decoded_bytes would
        // describe the large pictures.
        if (quick)
            arguments.push_back("--quick");
        return runSelf(arguments);
    };
    const std::vector<std::pair<std::string, std::string>> cases { { "bare", "bare QMainWindow with a menu bar" },
        { "viewer", "viewer started, splash shown" }, { "open-fitted-baseline", "Open fitted, 24 MP baseline JPEG" },
        { "open-actual-baseline", "Open actual size, 24 MP baseline JPEG" },
        { "open-actual-huge", "Open actual size, 100 MP JPEG" },
        { "open-fitted-progressive", "Open fitted, 24 MP progressive JPEG" },
        { "open-fitted-huge", "Open fitted, 100 MP JPEG" }, { "open-actual-bmp", "Open actual size, 24 MP BMP" },
        { "paste-fitted", "Paste fitted, 24 MP bitmap (the clipboard's copy included)" } };
    // One child at a time, so the cases don't compete. A failed case is stored as well, and gets
    // its own row in the report.
    for (const auto& [name, label] : cases) {
        const ChildRun r = run(name);
        memoryCases.push_back({ name, label, r.peakKiB, r.ok, r.values });
    }
    const int starts = quick ? 2 : 7;
    for (int i = 0; i < starts; ++i) {
        // Bare and viewer starts take turns, so a machine that slows down on the way affects both
        // medians alike.
        for (auto* list : { &coldBare, &coldViewer }) {
            const ChildRun r = run(list == &coldBare ? "bare" : "viewer");
            // A failed start adds nothing to the list; it does not count as 0 ms.
            if (r.ok && r.values.count("elapsed_ms"))
                list->push_back(std::stod(r.values.at("elapsed_ms")));
        }
    }
}

namespace {

// The same upper middle as median, but for a plain list and with 0 for an empty one. Its caller
// tests for empty lists first, as the result is also used as a divisor.
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

bool printReport(const PictureSet& set, bool quick)
{
    // Turns false for a failed road of ours or a failed memory case. A missed target is printed
    // but does not change it, so main still exits with 0.
    bool ok = failures.empty();
    const QString mp = quick ? QStringLiteral("small") : QString();
    auto line = [](const char* text) { std::printf("%s\n", text); };

    // Each row sets one key beside another. A key may appear in several rows, as the BMP open does
    // with the bare conversion and with Qt's read.
    struct Row {
        const char* road;
        std::string key;
        const char* limit;
        std::string limitKey;
        double target; // 0: no target, shown for comparison
    };
    const std::vector<Row> rows {
        { "Open at actual size, 24 MP baseline JPEG, until painted", "ours/open-actual/baseline", "libjpeg-turbo full decode", "limit/jpeg-full/baseline", 1.5 },
        { "  Qt plain read of the same file", "qt/read/baseline", "libjpeg-turbo full decode", "limit/jpeg-full/baseline", 0 },
        { "Open at actual size, 24 MP progressive JPEG", "ours/open-actual/progressive", "libjpeg-turbo full decode", "limit/jpeg-full/progressive", 0 },
        { "Open at actual size, 100 MP JPEG", "ours/open-actual/huge", "libjpeg-turbo full decode", "limit/jpeg-full/huge", 0 },
        { "Open fitted, 24 MP baseline JPEG, until painted", "ours/open-fitted/baseline", "libjpeg-turbo DCT-scaled decode", "limit/jpeg-dct/baseline", 1.3 },
        { "  Qt read, then scaled smooth", "qt/read-scaled/baseline", "libjpeg-turbo DCT-scaled decode", "limit/jpeg-dct/baseline", 0 },
        { "  Qt read with setScaledSize", "qt/scaled-size/baseline", "libjpeg-turbo DCT-scaled decode", "limit/jpeg-dct/baseline", 0 },
        { "Open fitted, 24 MP progressive JPEG", "ours/open-fitted/progressive", "libjpeg-turbo DCT-scaled decode", "limit/jpeg-dct/progressive", 0 },
        { "Open fitted, 100 MP JPEG", "ours/open-fitted/huge", "libjpeg-turbo DCT-scaled decode", "limit/jpeg-dct/huge", 0 },
        { "Open at actual size, 24 MP BMP, until painted", "ours/open-actual/bmp", "24-bit rows converted from the mapped file", "limit/bmp-convert", 1.5 },
        { "  Qt plain read of the same file", "qt/read/bmp", "24-bit rows converted from the mapped file", "limit/bmp-convert", 0 },
        { "Open at actual size, 24 MP BMP", "ours/open-actual/bmp", "Qt plain read", "qt/read/bmp", 0 },
        { "Open fitted, 24 MP BMP", "ours/open-fitted/bmp", "Qt read, then scaled smooth", "qt/read-scaled/bmp", 0 },
        { "Open at actual size, 4 MP GIF", "ours/open-actual/gif", "Qt plain read", "qt/read/gif", 0 },
        { "Open fitted, 4 MP GIF", "ours/open-fitted/gif", "Qt read, then scaled smooth", "qt/read-scaled/gif", 0 },
        { "Paste fitted, 24 MP clipboard bitmap, until painted", "ours/paste-fitted", "QImage::scaled smooth alone", "limit/qt-smooth-scale", 0 },
        { "StretchBlt alone, 24 MP decoded bitmap", "ours/stretchblt/bitmap", "QImage::scaled smooth alone", "limit/qt-smooth-scale", 0 },
        { "StretchBlt alone, 24 MP JPEG not yet decoded", "ours/stretchblt/jpeg", "libjpeg-turbo DCT-scaled decode", "limit/jpeg-dct/baseline", 0 },
        { "Start until the first painted window (in process, warm: Qt's caches filled)", "start/viewer", "bare QMainWindow with a menu bar", "start/bare-window", 0 },
        { "Largest corpus metafile drawn at its own size", "metafile/ours", "ImageMagick convert to PNG, less its start-up", "metafile/convert-drawing", 1.0 },
        { "  convert's start-up: a 1x1 metafile to PNG", "metafile/convert-start", "ImageMagick convert to PNG", "metafile/convert", 0 },
    };

    // convert's drawing alone: its whole run less its start-up.
    if (const auto whole = median("metafile/convert"), start = median("metafile/convert-start"); whole && start) {
        // A whole run of 900 ms with a start-up of 300 ms leaves 600 ms for drawing. The result is
        // stored as a single sample, so the table below finds it like a measured road; this step
        // must come before that loop.
        if (*whole > *start)
            samples["metafile/convert-drawing"] = { *whole - *start };
        else
            notRun["metafile/convert-drawing"] = "convert's start-up took as long as its whole run";
    } else {
        // With either half missing, the derived key takes over the reason, first from the whole
        // run and then from the start-up.
        const std::string key = notRun.count("metafile/convert") ? "metafile/convert" : "metafile/convert-start";
        if (notRun.count(key))
            notRun["metafile/convert-drawing"] = notRun.at(key);
    }

    std::printf("\nkorvanel_bench%s: medians of the runs above; ratio = road / limit\n\n", quick ? " (quick: small pictures, no targets)" : "");
    line("| road | ms | beside | ms | ratio | target |");
    line("|---|---:|---|---:|---:|---|");
    for (const Row& r : rows) {
        const auto a = median(r.key);
        const auto b = median(r.limitKey);
        if (!a || !b) {
            // A failure of ours goes before a reason from notRun, and the road's reason before the
            // limit's. The GIF and metafile notes below replace them all when there was no such
            // file.
            std::string why = failures.count(r.key) ? "failed: " + failures.at(r.key) : "not run";
            for (const std::string& key : { r.key, r.limitKey })
                if (why == "not run" && notRun.count(key))
                    why = "not run: " + notRun.at(key);
            if (r.key.find("gif") != std::string::npos && set.gif.isEmpty())
                why = "skipped: " + set.gifNote.toStdString();
            if (r.key.find("metafile") != std::string::npos && set.metafile.isEmpty())
                why = "skipped: " + set.metafileNote.toStdString();
            // A road that did run still shows its time when only its limit is missing.
            const std::string ms = a ? QString::number(*a, 'f', 1).toStdString() : "";
            std::printf("| %s | %s | %s | | | %s |\n", r.road, ms.c_str(), r.limit, why.c_str());
            continue;
        }
        // At 300 ms against a limit of 200 ms the ratio is 1.50, which just meets a target of 1.5.
        // In a quick run the verdict stands in brackets, since small pictures prove little.
        const double ratio = *a / *b;
        std::string target = "";
        if (r.target > 0)
            target = (quick ? "(" : "") + std::string(ratio <= r.target ? "met" : "MISSED") + " <= "
                + QString::number(r.target, 'f', 1).toStdString() + "x" + (quick ? ")" : "");
        std::printf("| %s | %.1f | %s | %.1f | %.2fx | %s |\n", r.road, *a, r.limit, *b, ratio, target.c_str());
    }
    if (!metafileNote.empty())
        std::printf("| (metafile) | | | | | %s |\n", metafileNote.c_str());
    if (!coldBare.empty() && !coldViewer.empty()) {
        // These starts come from separate processes, with nothing cached inside them, unlike the
        // warm row in the table above.
        const double a = medianOf(coldViewer), b = medianOf(coldBare);
        std::printf("| Start until the first painted window (own process, from main) | %.1f | bare QMainWindow with a menu bar | %.1f | %.2fx | %s%s <= 1.3x%s |\n",
            a, b, a / b, quick ? "(" : "", a / b <= 1.3 ? "met" : "MISSED", quick ? ")" : "");
    }

    const auto* bare = memoryCase("bare");
    // A failed bare case counts as 0 here, and its own row then makes the report fail anyway.
    const double bareMiB = bare && bare->ok ? bare->peakKiB / 1024.0 : 0;
    std::printf("\nPeak memory, each case in a process of its own (peak resident size)\n\n");
    line("| case | peak MiB | allowed MiB | rule |");
    line("|---|---:|---:|---|");
    for (const auto& c : memoryCases) {
        if (!c.ok) {
            std::printf("| %s | | | failed |\n", c.label.c_str());
            if (c.name != "open-fitted-gif")
                ok = false;
            continue;
        }
        const double peak = c.peakKiB / 1024.0;
        double allowed = 0;
        std::string rule;
        const double decodedMiB = c.values.count("decoded_bytes") ? std::stod(c.values.at("decoded_bytes")) / 1048576.0 : 0;
        if (c.name == "open-fitted-baseline") {
            allowed = bareMiB + 10;
            rule = "bare window + 10 MiB";
        } else if (c.name == "open-actual-baseline" || c.name == "open-actual-huge" || c.name == "open-actual-bmp") {
            // With 91.6 MiB decoded and a bare window of 60 MiB, 1.15 times the sum allows 174.3
            // MiB. A second full copy of the picture would go over that.
            allowed = 1.15 * (decodedMiB + bareMiB);
            rule = "1.15 x (one decoded copy " + QString::number(decodedMiB, 'f', 1).toStdString() + " MiB + bare window)";
        } else if (c.name == "bare") {
            rule = "the reference";
        }
        // Only the actual size cases report this value; the others leave the rule as it is.
        if (c.values.count("shares"))
            rule += c.values.at("shares") == "1" ? "; the AutoRedraw box shares the picture's pixels"
                                                 : "; the AutoRedraw box COPIES the picture's pixels";
        // Cases without a rule keep 0 here and show their peak alone.
        if (allowed > 0) {
            const bool met = peak <= allowed;
            rule += std::string(quick ? " (" : ": ") + (met ? "met" : "MISSED") + (quick ? ")" : "");
            std::printf("| %s | %.1f | %.1f | %s |\n", c.label.c_str(), peak, allowed, rule.c_str());
        } else {
            std::printf("| %s | %.1f | | %s |\n", c.label.c_str(), peak, rule.c_str());
        }
    }
    for (const auto& [key, why] : failures)
        std::printf("failed: %s (%s)\n", key.c_str(), why.c_str());
    for (const auto& [key, why] : notRun)
        std::printf("not run: %s (%s)\n", key.c_str(), why.c_str());
    return ok;
}

void finish()
{
    // The viewer goes first, while its services still exist, then the pictures, and the fakes
    // last. main leaves through _Exit, which skips static destructors, so this is where they are
    // released.
    unloadViewer();
    decodedPhoto = kv::Picture();
    lazyPhoto = kv::Picture();
    fakes.reset();
}

} // namespace kvbench
