/*
 * Lets the user pick a background picture, two bar colours and an optional version number for one
 * row's overlay folder, and start a preview package. The constructor builds the form and loads the
 * colours, which all rows share; setOverlayFolder() then binds the dialog to a folder and has to
 * be called before exec(). Picture, colours and version are held in members until
 * on_pb_save_clicked() copies, emits and stores them. The preview runs in a thread of its own and
 * reports back through on_resultReady().
 */
#include "integration/merge/PackOverlayDialog.h"

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"
#include "foundation/widgets/Choosers.h"
#include "foundation/widgets/MsgDialog.h"
#include "integration/merge/DialogTitleBar.h"
#include "integration/merge/MergeSettings.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PreviewThread.h"
#include "integration/merge/ShowMode.h"
#include "integration/merge/packgradientdialog.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

namespace {

// Size of the picture area. The colour swatches take the same width so that they line up with it.
constexpr int kBackgroundWidth = 600;
constexpr int kBackgroundHeight = 400;

// The colour text is inserted unchanged, so it must already be in a form that a style sheet reads.
// For #3366ff the result begins with background-color:#3366ff; and continues with the rounded
// corners.
QString swatchStyle(const QString& color)
{
    return QStringLiteral("background-color:") + color + QStringLiteral(";") + QStringLiteral("border-radius:12px ");
}

// The button has no parent yet and is adopted when its layout joins the dialog's. The object name
// matters: buildForm() finds some of these buttons again by it.
QPushButton* formButton(const QString& text, const QString& objectName, int points)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFixedSize(100, 40);
    button->setFont(QFont(QStringLiteral("微软雅黑"), points));
    return button;
}

QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(QStringLiteral("微软雅黑"), 12));
    return label;
}

} // namespace

PackOverlayDialog::PackOverlayDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFont(QFont(QStringLiteral("幼圆"), 12));
    resize(934, 721);
    // The form comes first because paintSwatches() at the end of the constructor styles line edits
    // that are created here.
    buildForm();

    // The bar colours of the whole installation; a first opening stores the defaults.
    const QString settings = MergeSettings::path();
    // The defaults apply only when the whole settings file is absent, not when a single key is
    // missing from an existing one.
    if (QFileInfo::exists(settings)) {
        const QMap<QString, QString> values =
            readIniValues(settings, {MergeSettings::ColorBar, MergeSettings::ColorBarBackground});
        m_color_bar = values.value(MergeSettings::ColorBar);
        m_color_bar_bgd = values.value(MergeSettings::ColorBarBackground);
    } else {
        m_color_bar = MergeSettings::DefaultColorBar;
        m_color_bar_bgd = MergeSettings::DefaultColorBarBackground;
        // The folder may not exist yet at a first opening, and the file could not be created
        // without it.
        ensureDirExists(QFileInfo(settings).absolutePath());
        writeIniValues(settings, {{MergeSettings::ColorBar, m_color_bar},
                                  {MergeSettings::ColorBarBackground, m_color_bar_bgd}});
    }
    paintSwatches();
}

void PackOverlayDialog::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dialogTitleBar(QStringLiteral("资源配置")));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(30, 20, 30, 10);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(18);

    m_background = new QLabel;
    m_background->setObjectName(QStringLiteral("label_main_bg"));
    m_background->setFixedSize(kBackgroundWidth, kBackgroundHeight);
    m_background->setStyleSheet(QStringLiteral("border: 1px solid #cccccc;"));
    auto* backgroundButtons = new QVBoxLayout;
    backgroundButtons->addStretch();
    backgroundButtons->addWidget(formButton(QStringLiteral("选择文件"), QStringLiteral("pb_main_bg"), 10));
    auto* modeButton = formButton(QStringLiteral("布局模式"), QStringLiteral("pb_show_mode"), 10);
    backgroundButtons->addWidget(modeButton);
    backgroundButtons->addStretch();
    grid->addWidget(caption(QStringLiteral("背景图")), 0, 0);
    grid->addWidget(m_background, 0, 1);
    grid->addLayout(backgroundButtons, 0, 2);

    m_barSwatch = new QLineEdit;
    m_barSwatch->setObjectName(QStringLiteral("le_pbar"));
    m_barBackgroundSwatch = new QLineEdit;
    m_barBackgroundSwatch->setObjectName(QStringLiteral("le_pbar_bg"));
    // These line edits are used purely as colour areas. They are disabled so that nobody types
    // into them, and paintSwatches() sets their background.
    for (QLineEdit* swatch : {m_barSwatch, m_barBackgroundSwatch}) {
        swatch->setEnabled(false);
        swatch->setFixedWidth(kBackgroundWidth);
        swatch->setFixedHeight(30);
    }
    grid->addWidget(caption(QStringLiteral("进度条")), 1, 0);
    grid->addWidget(m_barSwatch, 1, 1);
    grid->addWidget(formButton(QStringLiteral("选择颜色"), QStringLiteral("pb_pbar"), 10), 1, 2);
    grid->addWidget(caption(QStringLiteral("进度条背景")), 2, 0);
    grid->addWidget(m_barBackgroundSwatch, 2, 1);
    grid->addWidget(formButton(QStringLiteral("选择颜色"), QStringLiteral("pb_pbar_bg"), 10), 2, 2);

    m_versionBox = new QCheckBox(QStringLiteral("MOVANE_VERCODE"));
    m_versionBox->setObjectName(QStringLiteral("cb_mv_version"));
    m_versionBox->setFont(QFont(QStringLiteral("微软雅黑"), 14));
    m_versionEdit = new QLineEdit;
    m_versionEdit->setObjectName(QStringLiteral("le_mv_version"));
    m_versionEdit->setFixedWidth(495);
    // Zero to ten digits. Empty text passes this pattern, so on_pb_save_clicked() tests for it
    // separately.
    m_versionEdit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{0,10}")), m_versionEdit));
    m_versionEdit->setToolTip(QStringLiteral("可根据客户需求配置版本号"));
    m_versionEdit->hide();
    auto* versionRow = new QHBoxLayout;
    versionRow->setContentsMargins(10, 0, 0, 0);
    versionRow->addWidget(m_versionBox);
    versionRow->addWidget(m_versionEdit);
    versionRow->addStretch();
    connect(m_versionBox, &QCheckBox::clicked, this, &PackOverlayDialog::on_MV_version);

    auto* save = formButton(QStringLiteral("保存"), QStringLiteral("pb_save"), 14);
    auto* preview = formButton(QStringLiteral("生成预览包"), QStringLiteral("pushButton_2"), 14);
    auto* gradient = formButton(QStringLiteral("配置渐变色"), QStringLiteral("pb_gradient"), 14);
    // Their 14-point texts need more than the form's 100 pixels.
    for (QPushButton* wide : {save, preview, gradient})
        wide->setFixedWidth(140);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(save);
    actions->addStretch();
    actions->addWidget(preview);
    actions->addStretch();
    actions->addWidget(gradient);
    actions->addStretch();

    m_previewState = new QLabel;
    m_previewState->setObjectName(QStringLiteral("label_preview_state"));
    m_previewState->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    m_previewState->setAlignment(Qt::AlignCenter);
    m_previewState->setTextInteractionFlags(Qt::TextSelectableByMouse);

    layout->addLayout(grid);
    layout->addLayout(versionRow);
    layout->addStretch();
    layout->addLayout(actions);
    layout->addSpacing(10);
    layout->addWidget(m_previewState);
    layout->addSpacing(20);

    // Finds a button by object name among the dialog's descendants. This works only after the
    // layouts above have been added, since that is what makes the buttons descendants. A name that
    // differs from the one given to formButton() yields null, and connect() then makes no
    // connection.
    const auto button = [this](const char* name) { return findChild<QPushButton*>(QLatin1String(name)); };
    connect(button("pb_main_bg"), &QPushButton::clicked, this, &PackOverlayDialog::on_pb_main_bg_clicked);
    connect(button("pb_pbar"), &QPushButton::clicked, this, &PackOverlayDialog::on_pb_pbar_clicked);
    connect(button("pb_pbar_bg"), &QPushButton::clicked, this, &PackOverlayDialog::on_pb_pbar_bg_clicked);
    // The slots are connected by hand. Their names also fit Qt's automatic on_name_signal scheme,
    // so adding a connectSlotsByName() call would make such a slot run twice per click.
    connect(save, &QPushButton::clicked, this, &PackOverlayDialog::on_pb_save_clicked);
    connect(preview, &QPushButton::clicked, this, &PackOverlayDialog::on_pushButton_2_clicked);
    connect(modeButton, &QPushButton::clicked, this, &PackOverlayDialog::slot_showmode);
    connect(gradient, &QPushButton::clicked, this, &PackOverlayDialog::slot_packgradientdialog);
}

bool PackOverlayDialog::setManifestChannel(const QString& manifestPath, int mainChId, const QString& clientChId)
{
    return OverlayFolder::setManifestChannel(manifestPath, mainChId, clientChId);
}

void PackOverlayDialog::setOverlayFolder(const QString& dir, int chid)
{
    m_overlay_dir = dir;
    m_chid = chid;
    // The folder's own picture is both what is shown first and the target that saving overwrites.
    // While m_chosen_bg equals it, there is nothing to copy.
    m_default_bg = dir + g_overlayMainBackground;
    m_chosen_bg = m_default_bg;
    // Mode 2 stretches the picture over the whole area.
    showBackground(m_default_bg, QStringLiteral("2"));
    // setChecked() does not emit clicked(), so on_MV_version() is not run and the edit has to be
    // hidden here as well.
    m_versionBox->setChecked(false);
    m_versionEdit->hide();
    paintSwatches();
}

void PackOverlayDialog::showBackground(const QString& path, const QString& mode)
{
    const QPixmap source(path);
    QPixmap shown(m_background->size());
    // This black is what remains visible as bars in mode 1; the other two modes draw over the
    // whole area.
    shown.fill(Qt::black);
    if (!source.isNull()) {
        // The painter lives only inside this block, so painting has ended before the pixmap is
        // given to the label.
        QPainter painter(&shown);
        const QSize area = m_background->size();
        if (mode == QLatin1String("0")) {
            // Keep the aspect ratio, fill the label, crop what is left over.
            const QPixmap scaled = source.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // A 1000 by 1000 picture becomes 600 by 600 for the 600 by 400 area. The source offset
            // is then 0 and 100, so the middle 400 lines are shown and 100 are cut off at the top
            // and at the bottom.
            painter.drawPixmap(0, 0, scaled, (scaled.width() - area.width()) / 2,
                               (scaled.height() - area.height()) / 2, area.width(), area.height());
        } else if (mode == QLatin1String("1")) {
            // Keep the aspect ratio, fit inside, black where it does not reach.
            const QPixmap scaled = source.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // The same 1000 by 1000 picture becomes 400 by 400 here and is drawn at x 100, y 0,
            // which leaves a black bar 100 pixels wide on each side.
            painter.drawPixmap((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2, scaled);
        } else {
            // Every mode text other than 0 and 1 ends up here, and the picture's proportions are
            // given up.
            painter.drawPixmap(0, 0, source.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    } else {
        // A picture that cannot be loaded leaves the area clear instead of black.
        shown.fill(Qt::transparent);
    }
    m_background->setPixmap(shown);
}

void PackOverlayDialog::paintSwatches()
{
    m_barSwatch->setStyleSheet(swatchStyle(m_color_bar));
    m_barBackgroundSwatch->setStyleSheet(swatchStyle(m_color_bar_bgd));
}

QString PackOverlayDialog::imageRefusal(const QByteArray& head)
{
    // Judges by the first bytes of the content, not by the file name, so a PNG renamed to .jpg is
    // still refused. toHex() gives lower-case text with two characters per byte, which the
    // prefixes below have to match.
    const QByteArray hex = head.left(20).toHex();
    // An empty result means the picture is accepted; any other text is the message for the user.
    if (hex.startsWith("ffd8ff"))
        return QString();
    if (hex.startsWith("89504e47"))
        return QStringLiteral("该图片格式为PNG格式, 请上传 jpg 格式的图片");
    if (hex.startsWith("47494638"))
        return QStringLiteral("该图片格式为GIF格式, 请上传 jpg 格式的图片");
    if (hex.startsWith("424d"))
        return QStringLiteral("该图片格式为BMP格式, 请上传 jpg 格式的图片");
    // Also the answer for an empty head, which is what a file that cannot be opened produces.
    return QStringLiteral("请检查图片格式");
}

void PackOverlayDialog::on_pb_main_bg_clicked()
{
    const QString path = choosers::openFileName(this, QStringLiteral("只能选择JPG图像"), QString(),
                                                QStringLiteral("Images (*.jpg);;PNG Files(*.png);;GIF Files(*.gif)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(20) : QByteArray();
    const QString refusal = imageRefusal(head);
    if (!refusal.isEmpty()) {
        show_information_box(this, QStringLiteral("提示"), refusal, QMessageBox::Ok);
        return;
    }
    // Only the path is remembered. The file is copied when the user saves, so it must still exist
    // then.
    m_chosen_bg = path;
    showBackground(m_chosen_bg, QStringLiteral("2"));
}

void PackOverlayDialog::on_pb_pbar_clicked()
{
    const QColor chosen = choosers::color(MergeSettings::storedColor(m_color_bar));
    // A cancelled dialog keeps the colour.
    if (!chosen.isValid())
        return;
    // Held in the member until saving; leaving the dialog another way keeps the stored colour.
    m_color_bar = MergeSettings::colorText(chosen);
    paintSwatches();
}

void PackOverlayDialog::on_pb_pbar_bg_clicked()
{
    qDebug().noquote() << "****** 86 PackOverlayDialog" << m_barBackgroundSwatch->styleSheet();
    const QColor chosen = choosers::color(MergeSettings::storedColor(m_color_bar_bgd));
    if (!chosen.isValid())
        return;
    m_color_bar_bgd = MergeSettings::colorText(chosen);
    paintSwatches();
}

void PackOverlayDialog::on_MV_version(bool checked)
{
    m_versionEdit->setVisible(checked);
}

void PackOverlayDialog::slot_showmode()
{
    ShowMode dialog(QStringLiteral("比例模式"));
    const int result = dialog.exec();
    m_show_mode = dialog.m_mode;
    // The mode changes how the picture is drawn, not the picture file. PackOverlayDelegate stores
    // it in the row after the dialog has been accepted.
    if (result == QDialog::Accepted)
        showBackground(m_chosen_bg, m_show_mode);
}

void PackOverlayDialog::slot_packgradientdialog()
{
    packgradientdialog dialog;
    dialog.exec();
}

void PackOverlayDialog::on_pushButton_2_clicked()
{
    // The thread has no parent, so closing the dialog does not destroy it while it runs; it
    // deletes itself once finished. It is given the folder and not m_chosen_bg, so a picture
    // chosen but not yet saved is not passed to it.
    auto* thread = new PreviewThread(m_overlay_dir + QStringLiteral("/res/drawable-nodpi/"), m_chid);
    // Should the dialog be destroyed first, Qt removes this connection and a late result reaches
    // nobody.
    connect(thread, &PreviewThread::resultReady, this, &PackOverlayDialog::on_resultReady);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (!thread->startExclusive()) {
        // A thread that did not start never emits finished(), so the deleteLater() connection
        // would not free it.
        delete thread;
        show_information_box(this, QStringLiteral("提示"), QStringLiteral("预览包正在生成中，请稍后再试。"),
                             QMessageBox::Ok);
        return;
    }
    m_previewState->setText(QStringLiteral("预览包生成中..."));
}

void PackOverlayDialog::on_resultReady(bool result)
{
    m_previewState->setText(result ? QStringLiteral("预览包已生成：%1").arg(PreviewThread::signedPath())
                                   : QStringLiteral("预览包生成失败"));
}

void PackOverlayDialog::on_pb_save_clicked()
{
    // Skipped for the folder's own picture, which would be copied onto itself. A failed copy
    // leaves the dialog open, with neither version nor colours passed on.
    if (m_chosen_bg != m_default_bg && !copyFileToPath(m_chosen_bg, m_default_bg, true)) {
        qWarning().noquote() << "copyFileToPath" << m_chosen_bg << m_default_bg;
        show_error_box(this, QStringLiteral("错误"), QStringLiteral("背景复制失败"), QMessageBox::Ok);
        return;
    }
    if (m_versionBox->isChecked()) {
        // The dialog stays open for a correction; a newly chosen picture has already been copied
        // by now.
        if (m_versionEdit->text().isEmpty()) {
            show_error_box(this, QStringLiteral("错误"), QStringLiteral("MOVANE_VERCODE不能为空"), QMessageBox::Ok);
            return;
        }
        m_mv_version = m_versionEdit->text();
    }
    // Sent on every successful save, also with the box unticked, when m_mv_version keeps the value
    // it had. It must precede accept(), because the receiver uses the version as soon as exec()
    // returns.
    emit signal_mv_version(m_mv_version);
    // The colours go to the common settings file and not to the row's folder, so the next opening
    // of this dialog starts with them whichever row it is for.
    writeIniValues(MergeSettings::path(),
                   {{MergeSettings::ColorBar, m_color_bar}, {MergeSettings::ColorBarBackground, m_color_bar_bgd}});
    accept();
}
