// The controls below the list against the font the dialog really has.
// Wine refuses WM_GETFONT from another process, so the driver makes the
// same font the dialog manager makes from the template (its point size,
// weight, italic flag, charset and face, at the screen's LOGPIXELSY) and
// measures with that.

#include <cstdio>

#include "driver.h"

namespace driver {

namespace {

// The template's FONT statement. exe.pe_checks holds the template to its
// bytes, so these cannot drift from it unnoticed.
const int kFontPoints = 10;
const int kFontWeight = 700;
const BYTE kFontCharset = DEFAULT_CHARSET;
const char kFontFace[] = "Papyrus";

// Room a push button needs around its caption: the frame and the focus
// rectangle's dots take 4 pixels on each side, and 2 more keep the dots
// off the letters.
const int kButtonPadX = 12;
const int kButtonPadY = 8;

struct Metrics {
    int lineHeight;
    SIZE caption;
    char face[LF_FACESIZE];
    int dpi;
};

Metrics Measure(const std::string& caption)
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        Fail("no screen DC");
    Metrics metrics = {};
    metrics.dpi = GetDeviceCaps(screen, LOGPIXELSY);
    HFONT font = CreateFontA(-MulDiv(kFontPoints, metrics.dpi, 72), 0, 0, 0, kFontWeight, FALSE,
                             FALSE, FALSE, kFontCharset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             PROOF_QUALITY, FF_DONTCARE, kFontFace);
    if (!font) {
        ReleaseDC(nullptr, screen);
        Fail("cannot make the dialog's font");
    }
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA text;
    GetTextMetricsA(screen, &text);
    metrics.lineHeight = text.tmHeight;
    GetTextExtentPoint32A(screen, caption.c_str(), static_cast<int>(caption.size()),
                          &metrics.caption);
    GetTextFaceA(screen, sizeof metrics.face, metrics.face);
    SelectObject(screen, old);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return metrics;
}

void SayFit(int id, const char* what, long have, long need)
{
    if (have >= need)
        Say("fit\t%d\t%s\tok\n", id, what);
    else
        Say("fit\t%d\t%s\t%ld<%ld\n", id, what, have, need);
}

} // namespace

// One line per measure: "ok", or what the control has against what it
// needs. The numbers go to stderr for the log.
void CmdFontFit(const Args&)
{
    HWND dialog = WaitDialog();
    HWND button = Control(dialog, kIdAdd);
    Metrics metrics = Measure(TextOf(button));
    RECT rect = ChildRect(dialog, button);
    fprintf(stderr,
            "e2e-driver: %d dpi, face \"%s\", line height %d, caption %ldx%ld, button %ldx%ld\n",
            metrics.dpi, metrics.face, metrics.lineHeight, metrics.caption.cx, metrics.caption.cy,
            rect.right - rect.left, rect.bottom - rect.top);
    SayFit(kIdAdd, "width", rect.right - rect.left, metrics.caption.cx + kButtonPadX);
    SayFit(kIdAdd, "height", rect.bottom - rect.top, metrics.lineHeight + kButtonPadY);
    for (int id : {kIdCommon, kIdScientific}) {
        RECT client;
        GetClientRect(Control(dialog, id), &client);
        fprintf(stderr, "e2e-driver: box %d client %ldx%ld\n", id, client.right, client.bottom);
        SayFit(id, "height", client.bottom, metrics.lineHeight);
    }
}

} // namespace driver
