// SPDX-License-Identifier: MIT
// A minimal clipboard manager, as the desktop's follow the freedesktop protocol: it owns
// CLIPBOARD_MANAGER; asked to SAVE_TARGETS, it fetches every target of the clipboard's owner
// (in pieces, INCR, when large), takes the clipboard over and answers; then it serves what it
// saved, in pieces when large, until it is ended.
//   clipboard_manager [late]
//       prints "ready" once it owns CLIPBOARD_MANAGER, and after each save "saved <count>"
//       followed by one "<target> <bytes>" line per target. With "late" it takes the clipboard
//       over only once its owner has let it go, as some desktops' managers do.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <vector>

namespace {

// One window fetches, owns and serves the selections, and main's loop drives it all: a
// SAVE_TARGETS request goes to saveTargets, a clipboard request to serve, and a property notice to
// sendNextPiece. saveTargets fills saved through fetch, which waits for its own events inside the
// call and leaves the rest queued for the loop. serve answers from saved and enters large values
// in outgoing, whose entries point into saved, so the two lists are emptied together.
Display* display = nullptr;
Window window = 0;
Atom clipboardAtom, managerAtom, saveTargetsAtom, targetsAtom, multipleAtom, timestampAtom, incrAtom, fetchedAtom;
Time lastTime = CurrentTime;
// Largest value in bytes sent as one property, and the size of a full piece; main sets it from the
// server's request limit.
long chunkBytes = 0;
bool late = false;
bool takeOverWhenFree = false;

struct Saved {
    Atom target;
    Atom type;
    int format;
    std::vector<unsigned char> bytes; // format 32 kept as longs, as Xlib hands them
};
std::vector<Saved> saved;

// A transfer in pieces to another program: the next piece goes when it deletes the property.
struct Outgoing {
    Window requestor;
    Atom property;
    const Saved* data;
    std::size_t offset;
};
std::vector<Outgoing> outgoing;

using Match = std::function<bool(const XEvent&)>;

Bool matches(Display*, XEvent* event, XPointer match) { return (*reinterpret_cast<Match*>(match))(*event) ? True : False; }

// The first event that matches, leaving the others queued; false after the timeout.
bool waitFor(XEvent& event, Match match, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (XCheckIfEvent(display, &event, matches, reinterpret_cast<XPointer>(&match)))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection { ConnectionNumber(display), POLLIN, 0 };
        poll(&connection, 1, int(std::min<long>(left.count(), 100)));
    }
}

// Reads and deletes a property of our window, appending its value; false when there is none.
bool readProperty(Atom& type, int& format, std::vector<unsigned char>& bytes)
{
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of LONG_MAX / 4 asks for the whole value at once. Reading with deletion also
    // matters to the sender: in an INCR transfer the deletion is its cue to write the next piece.
    if (XGetWindowProperty(display, window, fetchedAtom, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &items,
            &after, &data)
            != Success
        || type == None) {
        if (data)
            XFree(data);
        return false;
    }
    // Format 32 items arrive as longs, whatever a long's size: three atoms take 24 bytes where it
    // has 8, not 12.
    const std::size_t unit = format == 32 ? sizeof(long) : std::size_t(format / 8);
    bytes.insert(bytes.end(), data, data + items * unit);
    XFree(data);
    return true;
}

bool fetch(Atom target, Saved& out)
{
    // A value left by an earlier fetch that timed out could otherwise be read as this one's.
    XDeleteProperty(display, window, fetchedAtom);
    XConvertSelection(display, clipboardAtom, target, fetchedAtom, window, CurrentTime);
    XFlush(display);
    XEvent event;
    // The target is compared too, so a late answer for an earlier target is not taken for this
    // one. A property of None is the owner's refusal.
    if (!waitFor(event,
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window && e.xselection.target == target;
            },
            5000)
        || event.xselection.property == None)
        return false;
    out.target = target;
    out.bytes.clear();
    if (!readProperty(out.type, out.format, out.bytes))
        return false;
    if (out.type != incrAtom)
        return true;
    // In pieces: each new value is the next piece, an empty one ends the transfer.
    if (out.bytes.size() >= sizeof(long))
        out.bytes.reserve(std::size_t(*reinterpret_cast<const long*>(out.bytes.data())));
    // The value so far was only the announced size, used to reserve room. Reading it deleted the
    // INCR property, which starts the pieces.
    out.bytes.clear();
    for (;;) {
        if (!waitFor(event,
                [](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == fetchedAtom
                        && e.xproperty.state == PropertyNewValue;
                },
                5000))
            return false;
        lastTime = event.xproperty.time;
        // A notice may come before its piece is there (the INCR property's own, say): wait on.
        const std::size_t before = out.bytes.size();
        if (!readProperty(out.type, out.format, out.bytes))
            continue;
        // readProperty appends, so an unchanged size means an empty piece: with pieces of 100, 50
        // and 0 bytes the size goes 0, 100, 150, 150 and the fetch ends.
        if (out.bytes.size() == before)
            return true;
    }
}

void notify(const XSelectionRequestEvent& request, Atom property)
{
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

void saveTargets(const XSelectionRequestEvent& request)
{
    saved.clear();
    outgoing.clear();
    Saved list;
    bool ok = fetch(targetsAtom, list) && list.format == 32;
    if (ok) {
        const auto* atoms = reinterpret_cast<const long*>(list.bytes.data());
        for (std::size_t i = 0; i < list.bytes.size() / sizeof(long); ++i) {
            const Atom target = Atom(atoms[i]);
            // An owner answers these itself rather than storing them: serve builds TARGETS from
            // saved and refuses the other three, which are never in it.
            if (target == targetsAtom || target == multipleAtom || target == timestampAtom || target == saveTargetsAtom)
                continue;
            Saved one;
            if (fetch(target, one))
                saved.push_back(std::move(one));
        }
        if (late) {
            takeOverWhenFree = true;
        } else {
            // The server ignores a claim dated before the present owner's, and the call reports
            // nothing, so the owner is read back before success is answered.
            XSetSelectionOwner(display, clipboardAtom, window, lastTime);
            ok = XGetSelectionOwner(display, clipboardAtom) == window;
        }
    }
    // Sent only after the fetching, because the asking program may exit once it has the answer. A
    // request without a property gets the target's name in its place, the convention for old
    // clients.
    notify(request, ok ? (request.property ? request.property : request.target) : None);
    std::printf("saved %zu\n", saved.size());
    for (const Saved& one : saved) {
        char* name = XGetAtomName(display, one.target);
        std::printf("%s %zu\n", name, one.bytes.size());
        XFree(name);
    }
    std::fflush(stdout);
}

void serve(const XSelectionRequestEvent& request)
{
    const Atom property = request.property ? request.property : request.target;
    if (request.target == targetsAtom) {
        std::vector<long> atoms { long(targetsAtom) };
        for (const Saved& one : saved)
            atoms.push_back(long(one.target));
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
        notify(request, property);
        return;
    }
    const auto found = std::find_if(saved.begin(), saved.end(), [&](const Saved& one) { return one.target == request.target; });
    if (found == saved.end()) {
        notify(request, None);
        return;
    }
    const std::size_t unit = found->format == 32 ? sizeof(long) : std::size_t(found->format / 8);
    if (long(found->bytes.size()) <= chunkBytes) {
        XChangeProperty(display, request.requestor, property, found->type, found->format, PropModeReplace,
            found->bytes.data(), int(found->bytes.size() / unit));
    } else {
        // Must come before the reply: the requestor's deletion of the property is what asks for
        // each piece, and without this selection no notice of it would reach sendNextPiece.
        XSelectInput(display, request.requestor, PropertyChangeMask);
        const long size = long(found->bytes.size());
        XChangeProperty(display, request.requestor, property, incrAtom, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&size), 1);
        outgoing.push_back({ request.requestor, property, &*found, 0 });
    }
    notify(request, property);
}

void sendNextPiece(const XPropertyEvent& event)
{
    const auto transfer = std::find_if(outgoing.begin(), outgoing.end(),
        [&](const Outgoing& o) { return o.requestor == event.window && o.property == event.atom; });
    // Writing a piece raises a notice of its own, with a new value; only the deletion means that
    // the requestor has taken the last one.
    if (transfer == outgoing.end() || event.state != PropertyDelete)
        return;
    const Saved& data = *transfer->data;
    // Once all is sent this is 0, and that empty piece tells the requestor that the value is
    // complete: 600 KiB in chunks of 256 KiB goes as 256, 256, 88 and 0.
    const std::size_t piece = std::min<std::size_t>(std::size_t(chunkBytes), data.bytes.size() - transfer->offset);
    XChangeProperty(display, transfer->requestor, transfer->property, data.type, 8, PropModeReplace,
        data.bytes.data() + transfer->offset, int(piece));
    XFlush(display);
    transfer->offset += piece;
    if (piece == 0)
        outgoing.erase(transfer);
}

} // namespace

int main(int argc, char** argv)
{
    late = argc > 1 && std::strcmp(argv[1], "late") == 0;
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    // Zero means that the server has no extended requests. Both limits count units of four bytes.
    long maximum = XExtendedMaxRequestSize(display);
    if (maximum == 0)
        maximum = XMaxRequestSize(display);
    // The 100 bytes leave room for the request's header: a maximum of 65535 units gives 262140 -
    // 100 = 262040 bytes, just under the 256 KiB cap.
    chunkBytes = std::min<long>(maximum * 4 - 100, 256 * 1024);
    clipboardAtom = XInternAtom(display, "CLIPBOARD", False);
    managerAtom = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    saveTargetsAtom = XInternAtom(display, "SAVE_TARGETS", False);
    targetsAtom = XInternAtom(display, "TARGETS", False);
    multipleAtom = XInternAtom(display, "MULTIPLE", False);
    timestampAtom = XInternAtom(display, "TIMESTAMP", False);
    incrAtom = XInternAtom(display, "INCR", False);
    fetchedAtom = XInternAtom(display, "FETCHED", False);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // fetch depends on these notices to learn of each incoming piece.
    XSelectInput(display, window, PropertyChangeMask);
    XSetSelectionOwner(display, managerAtom, window, CurrentTime);
    if (XGetSelectionOwner(display, managerAtom) != window) {
        std::fprintf(stderr, "another clipboard manager runs\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        // No event selected here tells that the clipboard has lost its owner, so the server is
        // asked on each turn, and the 20 ms poll below keeps the loop turning.
        if (takeOverWhenFree && XGetSelectionOwner(display, clipboardAtom) == None) {
            XSetSelectionOwner(display, clipboardAtom, window, CurrentTime);
            takeOverWhenFree = false;
        }
        // Events that Xlib has already read no longer make the connection readable, so poll is
        // reached only with an empty queue; XPending also flushes the requests written so far.
        if (!XPending(display)) {
            pollfd connection { ConnectionNumber(display), POLLIN, 0 };
            poll(&connection, 1, takeOverWhenFree ? 20 : -1);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify) {
            lastTime = event.xproperty.time;
            sendNextPiece(event.xproperty);
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (request.selection == managerAtom && request.target == saveTargetsAtom)
                saveTargets(request);
            else if (request.selection == clipboardAtom)
                serve(request);
            else
                notify(request, None);
        }
    }
}
