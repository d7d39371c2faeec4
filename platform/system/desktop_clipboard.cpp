// SPDX-License-Identifier: MIT
// The desktop's clipboard over Qt's, shared with other programs on X11 and Wayland.
#include "desktop_services_p.h"
#include "clipboard_p.h"
#include "clipboard_types.h"
#include "kv/error.h"
#include "picture_p.h"
#include "png_writer_p.h"
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <algorithm>
#include <future>
#include <new>
#include <system_error>
#include "codec/codec.h"
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace kv {

namespace {

QString qt(std::string_view type) { return QString::fromLatin1(type.data(), qsizetype(type.size())); }

template <std::size_t N> QStringList qtList(const std::array<std::string_view, N>& types)
{
    QStringList list;
    for (const std::string_view type : types)
        list << qt(type);
    return list;
}

const QString pngType = qt(clipboard_types::png);
const QString bmpType = qt(clipboard_types::bmp);
const QString officeBitmap = qt(clipboard_types::officeBitmap);
const QString officeMetafilePrefix = qt(clipboard_types::officeMetafilePrefix);
const QStringList metafileTypes = qtList(clipboard_types::metafiles);
const QStringList bitmapTypes = qtList(clipboard_types::bitmaps);

// Our own offer: PNG first (programs that take the first type get a small one), then BMP; each
// encoded once. Only types whose bytes we write are named: Qt's X11 layer would add every image
// type it can write for application/x-qt-image.
// The PNG is begun at once on a thread of its own, and at exit the BMP as well: a program that
// exits right after a large copy then hands a clipboard manager bytes that are ready, or
// nearly so.
class PictureMime : public QMimeData {
public:
    explicit PictureMime(Picture offered)
        : picture(std::move(offered))
        , m_image(picture.data()->fullImage())
    {
        try {
            m_png = std::async(std::launch::async, [image = m_image] { return detail::writePng(image); }).share();
        } catch (const std::system_error&) {
            // No thread to be had: encoded when first asked for.
        }
    }
    Picture picture;

    QStringList formats() const override { return qtList(clipboard_types::offered); }
    bool hasFormat(const QString& type) const override { return type == pngType || type == bmpType; }

    // Begins every type that is not begun yet, each on a thread of its own.
    void prepareAll() const
    {
        try {
            if (!m_bmp.valid())
                m_bmp = std::async(std::launch::async, [image = m_image] { return bmpOf(image); }).share();
        } catch (const std::system_error&) {
        }
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        // Qt asks from its event handling, where nothing may be thrown: a failed encoding is
        // an empty answer.
        try {
            const bool png = type == pngType;
            if (!png && type != bmpType)
                return {};
            std::shared_future<QByteArray>& encoded = png ? m_png : m_bmp;
            if (!encoded.valid())
                encoded = std::async(std::launch::deferred, [this, png] {
                    return png ? detail::writePng(m_image) : bmpOf(m_image);
                }).share();
            return encoded.get();
        } catch (const std::exception&) {
        }
        return {};
    }

private:
    static QByteArray bmpOf(const QImage& image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "bmp").write(image);
        return bytes;
    }

    QImage m_image;
    mutable std::shared_future<QByteArray> m_png, m_bmp;
};

const QMimeData* current() { return QApplication::clipboard()->mimeData(QClipboard::Clipboard); }

QString firstOffered(const QMimeData* data, const QStringList& types)
{
    if (!data)
        return {};
    const QStringList offered = data->formats();
    for (const QString& type : types)
        if (offered.contains(type, Qt::CaseInsensitive))
            return type;
    return {};
}

// Decodes with Qt's readers, refusing a picture too large to hold before it is decoded.
QImage readBounded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    if (qint64(size.width()) * size.height() * 4 > qint64(2047) * 1024 * 1024)
        raise(ErrorNumber::OutOfMemory);
    // A picture damaged part way keeps what could be read, as an opened file does.
    return detail::readWithQt(bytes);
}

// The metafile types offered, as the other program spells them, in our order of preference.
QStringList offeredMetafiles(const QMimeData* data)
{
    QStringList found;
    if (!data)
        return found;
    const QStringList offered = data->formats();
    for (const QString& name : offered)
        if (name.startsWith(officeMetafilePrefix, Qt::CaseInsensitive))
            found << name;
    for (const QString& type : metafileTypes)
        for (const QString& name : offered)
            if (name.compare(type, Qt::CaseInsensitive) == 0)
                found << name;
    return found;
}

Picture decodeBitmap(const QMimeData* data)
{
    if (auto* own = dynamic_cast<const PictureMime*>(data))
        return own->picture;
    const QStringList offered = data->formats();
    for (const QString& type : bitmapTypes) {
        // Asked for as the other program spells it.
        const auto spelled = std::find_if(offered.begin(), offered.end(),
            [&](const QString& name) { return name.compare(type, Qt::CaseInsensitive) == 0; });
        if (spelled == offered.end())
            continue;
        QImage image;
        if (type == "application/x-qt-image") {
            image = qvariant_cast<QImage>(data->imageData());
        } else {
            const QByteArray bytes = data->data(*spelled);
            bool refused = false; // a BMP file that our decoder refuses, as the loader does
            const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
            const auto n = std::size_t(bytes.size());
            codec::Decoded decoded;
            if (n >= 2 && p[0] == 'B' && p[1] == 'M')
                decoded = codec::decodeBmp(p, n);
            else if (type == officeBitmap || type.contains("bmp", Qt::CaseInsensitive))
                decoded = codec::decodeDib(p, n);
            if (decoded.error == codec::DecodeError::TooLarge)
                raise(ErrorNumber::OutOfMemory);
            if (decoded)
                image = std::move(decoded.image);
            else
                refused = n >= 2 && p[0] == 'B' && p[1] == 'M';
            if (image.isNull() && !refused)
                image = readBounded(bytes);
        }
        if (!image.isNull())
            return Picture(detail::PictureData::fromImage(std::move(image)));
    }
    // A type that Qt turns into an image on its own.
    if (data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return Picture(detail::PictureData::fromImage(std::move(image)));
    }
    raise(ErrorNumber::InvalidPicture);
}

Picture decodeMetafile(const QMimeData* data)
{
    for (const QString& type : offeredMetafiles(data))
        if (auto metafile = detail::PictureData::fromMetafile(data->data(type)))
            return Picture(metafile);
    raise(ErrorNumber::InvalidPicture);
}

class DesktopClipboard : public ClipboardAccess {
public:
    bool holdsData() override { return current() != nullptr; }
    bool offersBitmap() override
    {
        const QMimeData* data = current();
        return data && (data->hasImage() || !firstOffered(data, bitmapTypes).isEmpty());
    }
    bool offersMetafile() override { return !offeredMetafiles(current()).isEmpty(); }
    Picture bitmap() override
    {
        const QMimeData* data = current();
        if (!data)
            raise(ErrorNumber::InvalidPicture);
        return decodeBitmap(data);
    }
    Picture metafile() override { return decodeMetafile(current()); }
    void clear() override { QApplication::clipboard()->clear(QClipboard::Clipboard); }
    void put(const Picture& bitmap) override
    {
        QApplication::clipboard()->setMimeData(new PictureMime(bitmap), QClipboard::Clipboard);
    }
};

} // namespace

namespace detail {

std::shared_ptr<ClipboardAccess> desktopClipboard() { return std::make_shared<DesktopClipboard>(); }

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection)
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    return reply ? reply->owner : XCB_NONE;
}

// Watches Qt's own event stream for the manager's answer, and for the traffic of its fetching.
class ManagerAnswer : public QAbstractNativeEventFilter {
public:
    ManagerAnswer(xcb_window_t requestor, xcb_atom_t manager)
        : m_requestor(requestor)
        , m_manager(manager)
    {
        lastTraffic.start();
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->requestor == m_requestor && notify->selection == m_manager) {
                answered = true;
                loop.quit();
                return true;
            }
        }
        if (kind == XCB_SELECTION_REQUEST || kind == XCB_PROPERTY_NOTIFY)
            lastTraffic.restart();
        return false;
    }

    QEventLoop loop;
    QElapsedTimer lastTraffic;
    bool answered = false;

private:
    xcb_window_t m_requestor;
    xcb_atom_t m_manager;
};

} // namespace

void handClipboardToManager()
{
    // Qt hands the clipboard over itself when it closes, but then sends no data in pieces
    // (INCR), so a large picture never arrives, and it serves one request every 50 ms. Here the
    // manager is asked while the event loop still runs and Qt serves it as any other program.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!x11 || !x11->connection() || !clipboard->ownsClipboard())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t manager = internAtom(connection, "CLIPBOARD_MANAGER");
    const xcb_atom_t clipboardAtom = internAtom(connection, "CLIPBOARD");
    if (!manager || !clipboardAtom || selectionOwner(connection, manager) == XCB_NONE)
        return;
    const xcb_window_t ourOwner = selectionOwner(connection, clipboardAtom);
    // The manager fetches every type.
    if (auto* own = dynamic_cast<const PictureMime*>(clipboard->mimeData(QClipboard::Clipboard)))
        own->prepareAll();

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t requestor = xcb_generate_id(connection);
    xcb_create_window(connection, 0, requestor, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    ManagerAnswer answer(requestor, manager);
    QCoreApplication::instance()->installNativeEventFilter(&answer);
    xcb_convert_selection(connection, requestor, manager, internAtom(connection, "SAVE_TARGETS"),
        internAtom(connection, "KORVANEL_SAVED"), XCB_CURRENT_TIME);
    xcb_flush(connection);

    // A manager that stops fetching for 3 s is given up; one that keeps fetching, after 20 s.
    QElapsedTimer total;
    total.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (answer.lastTraffic.elapsed() > 3000 || total.elapsed() > 20000)
            answer.loop.quit();
    });
    watch.start(50);
    if (!answer.answered)
        answer.loop.exec(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::instance()->removeNativeEventFilter(&answer);
    xcb_destroy_window(connection, requestor);
    xcb_flush(connection);

    // The manager takes the clipboard over once we let it go. Qt must not ask it a second time
    // as it closes: that request would bring the manager a large picture's types empty.
    if (clipboard->ownsClipboard() && selectionOwner(connection, clipboardAtom) == ourOwner)
        clipboard->clear(QClipboard::Clipboard);
}

} // namespace detail

} // namespace kv
