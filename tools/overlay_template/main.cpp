// Draws the images of the update dialog's overlay template
// (data/apkmerger/overlay/common/res/drawable-nodpi/) into the folder given
// as its one argument. Run by the build; shapes and gradients only, so that
// no font is needed.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// A new QImage has uninitialised pixels, so the fill is what makes everything outside a later
// shape transparent instead of random. The format keeps alpha, which the rounded corners in
// panel() and checkbox() need.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage background()
{
    // No alpha is needed for an image saved as JPG, and the sky covers the whole rectangle, so
    // nothing has to be cleared first.
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 720);
    sky.setColorAt(0, QColor(18, 44, 104));
    sky.setColorAt(1, QColor(40, 120, 200));
    painter.fillRect(image.rect(), sky);
    for (int i = 0; i < 6; ++i) {
        // The centres move 200 pixels right each time and cycle through three heights: y is 520,
        // 400, 280, then the same again. The gradient reaches alpha 0 at radius 180, which is also
        // the ellipse's radius, so no edge shows; change both together.
        QRadialGradient glow(QPointF(160 + i * 200, 520 - (i % 3) * 120), 180);
        glow.setColorAt(0, QColor(255, 255, 255, 60));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setBrush(glow);
        // Stays in force for the hills after the loop, which would otherwise be outlined by the
        // painter's default pen.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(160 + i * 200, 520 - (i % 3) * 120), 180, 180);
    }
    painter.setBrush(QColor(12, 30, 70));
    QPainterPath hills;
    hills.moveTo(0, 720);
    hills.cubicTo(300, 560, 520, 640, 760, 600);
    hills.cubicTo(980, 560, 1140, 620, 1280, 580);
    hills.lineTo(1280, 720);
    hills.closeSubpath();
    painter.drawPath(hills);
    return image;
}

QImage panel(int width, int height, const QColor& top, const QColor& bottom, int radius, bool roundTop,
             bool roundBottom)
{
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    // A square half is made by laying a plain rectangle over the rounded one: the header has
    // roundBottom false, so its lower half is covered and both bottom corners are filled in.
    if (!roundTop)
        path.addRect(QRectF(0, 0, width, height / 2.0));
    if (!roundBottom)
        path.addRect(QRectF(0, height / 2.0, width, height / 2.0));
    // simplified() merges the overlapping shapes into one outline. Under the path's default
    // odd-even rule their overlap would be left unpainted.
    painter.fillPath(path.simplified(), fill);
    return image;
}

QImage checkbox(bool checked)
{
    QImage image = canvas(48, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(22, 165, 253), 4));
    painter.setBrush(checked ? QColor(22, 165, 253) : QColor(Qt::white));
    // The 4 pixel pen is centred on the outline, so a frame from 4 to 44 paints 2 to 46 and stays
    // inside the 48 pixel image.
    painter.drawRoundedRect(QRectF(4, 4, 40, 40), 8, 8);
    if (checked) {
        painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(13, 25), QPointF(21, 33), QPointF(36, 15)}));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, whose constructor loads the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: overlay_template FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;
    const QColor orange(255, 140, 26);
    const QColor gray(168, 176, 186);
    const struct {
        const char* name;
        QImage image;
        const char* format;
    } images[] = {
        {"movane_main_background_normal.jpg", background(), "JPG"},
        {"movane_header.png", panel(800, 120, QColor(22, 165, 253), QColor(16, 120, 220), 24, true, false), "PNG"},
        {"movane_center.png", panel(800, 360, Qt::white, QColor(244, 247, 250), 0, false, false), "PNG"},
        {"movane_down_center.png", panel(800, 120, QColor(244, 247, 250), QColor(236, 240, 245), 0, false, false), "PNG"},
        {"movane_footer.png", panel(800, 80, QColor(236, 240, 245), QColor(226, 232, 240), 24, false, true), "PNG"},
        {"movane_btn_positive_normal.png", panel(260, 80, orange.lighter(110), orange, 40, true, true), "PNG"},
        {"movane_btn_positive_pressed.png", panel(260, 80, orange.darker(115), orange.darker(130), 40, true, true), "PNG"},
        {"movane_btn_negative_normal.png", panel(260, 80, gray.lighter(110), gray, 40, true, true), "PNG"},
        {"movane_btn_negative_pressed.png", panel(260, 80, gray.darker(115), gray.darker(130), 40, true, true), "PNG"},
        {"movane_checkbox_bg_normal.png", checkbox(false), "PNG"},
        {"movane_checkbox_bg_checked.png", checkbox(true), "PNG"},
    };
    // All images are drawn by now. A failed save ends the run with 1 and leaves the files saved
    // before it in place.
    for (const auto& entry : images) {
        if (!entry.image.save(folder.filePath(QString::fromLatin1(entry.name)), entry.format, 90)) {
            std::fprintf(stderr, "overlay_template: cannot write %s\n", entry.name);
            return 1;
        }
    }
    return 0;
}
