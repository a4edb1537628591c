// The update dialog's overlay: the folders made from the template, the
// channel written into their manifest, the styling dialog with its colours,
// background, scale mode, gradient and MOVANE_VERCODE, and apkmerge.ini.

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"
#include "foundation/widgets/Choosers.h"
#include "integration/merge/MergeSettings.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackOverlayDialog.h"
#include "integration/merge/ShowMode.h"
#include "integration/merge/packgradientdialog.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDomDocument>
#include <QThread>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Runs the overlay folders, the manifest edit and the styling dialogs on real files and widgets.
// init() gives each test a fresh working directory holding a copy of the installed template, and
// rowFolder() turns that into the folder for 80001 and store_01, which the dialog tests pass to
// setOverlayFolder(). Buttons are found by object name and clicked; results are read from the
// dialog's fields, the files and the ini at MergeSettings::path(). Hooks answer the file and
// colour choosers and ModalAnswerer the modal dialogs, and both must be in place before the click
// that opens them.
const QString kManifest = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
    "    <application>\n"
    "        <meta-data android:name=\"MainChId\" android:value=\"0\"/>\n"
    "        <meta-data android:name=\"ClientChId\" android:value=\"\"/>\n"
    "        <meta-data android:name=\"mainchid\" android:value=\"keep\"/>\n"
    "        <activity android:name=\"Main\">\n"
    "            <meta-data android:name=\"MainChId\" android:value=\"1\"/>\n"
    "        </activity>\n"
    "    </application>\n"
    "</manifest>\n");

// The format argument picks the encoder, so a test can store PNG bytes under a .jpg name and the
// other way round.
QByteArray imageBytes(const char* format, const QColor& color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// android:value of each meta-data element, by android:name, in document order.
QStringList metaValues(const QString& manifestPath, const QString& name)
{
    // A missing or malformed manifest yields one marker string and not an empty list, so a
    // comparison can tell it from a manifest without the element.
    QFile file(manifestPath);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {QStringLiteral("<unreadable>")};
    QStringList values;
    // Searches the whole tree, so entries nested in an activity are included. The content is
    // parsed without namespace processing, which keeps "android:name" usable as a plain attribute
    // name.
    const QDomNodeList metaData = document.elementsByTagName("meta-data");
    for (int i = 0; i < metaData.count(); ++i)
        if (metaData.at(i).toElement().attribute("android:name") == name)
            values << metaData.at(i).toElement().attribute("android:value");
    return values;
}

QPushButton* button(QWidget* dialog, const char* name)
{
    // Gives null for an unknown name, and the callers click without checking, so the names must
    // match those in the dialogs.
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}

} // namespace

// QtTest runs these slots in the order declared, but each starts in its own work directory, so
// none relies on files of another. The colour hook stays installed for the whole run, while the
// file hook is removed after each test.
class tst_overlaydialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void manifestChannel();
    void manifestThatCannotBeRead_data();
    void manifestThatCannotBeRead();
    void folderFromTemplate();
    void folderRefusals();
    void templateIsInstalled();

    void settingsDefaults();
    void storedColoursAreRead();
    void backgroundChoice_data();
    void backgroundChoice();
    void saveWithoutBackground();
    void versionValue_data();
    void versionValue();
    void emptyVersionRefused();
    void colourPick();
    void showModePreselection_data();
    void showModePreselection();
    void showModeStoresOnOk();
    void showModeFromTheDialog();
    void gradientDialog();
    void looks();

private:
    QString rowFolder();
    std::unique_ptr<TempWorkDir> m_work;
    // Used up from the front, one per pick; when the list is empty the pick counts as cancelled.
    QList<QColor> m_colourAnswers;
    // The colour each chooser was opened with. Tests take entries off the end, so that a
    // comparison concerns the latest pick.
    QList<QColor> m_colourStarts;
};

void tst_overlaydialog::initTestCase()
{
    applyConsoleLook();
    choosers::setColorChooserHookForTesting([this](const QColor& start) {
        m_colourStarts << start;
        // An invalid QColor stands for a cancelled chooser, as it does with
        // QColorDialog::getColor().
        return m_colourAnswers.isEmpty() ? QColor() : m_colourAnswers.takeFirst();
    });
}

void tst_overlaydialog::init()
{
    // cleanup() has already destroyed the previous directory. Without that, assignment would make
    // the new one first and destroy the old one afterwards.
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(ensureDirExists(m_work->filePath("data/apkmerger/overlay/common")));
    // Tests work on a copy because some damage the template: folderRefusals() deletes it
    // altogether.
    QVERIFY(copyDirectory(testpaths::workDir() + "/data/apkmerger/overlay/common",
                          m_work->filePath("data/apkmerger/overlay/common"), true));
    // A test that stopped at a failed check may leave answers unused, and they would be given to
    // the next test's picks.
    m_colourAnswers.clear();
    m_colourStarts.clear();
}

void tst_overlaydialog::cleanup()
{
    // The hook set in backgroundChoice() refers to local variables of that function, so it is
    // removed here, which also happens when a check returned early.
    choosers::setFileChooserHookForTesting({});
    m_work.reset();
}

QString tst_overlaydialog::rowFolder()
{
    // Any failure becomes an empty path, so callers only have to test for emptiness.
    const OverlayFolder::Failure failure = OverlayFolder::prepare(80001, "store_01");
    return failure == OverlayFolder::None ? OverlayFolder::rowDir(80001, "store_01") : QString();
}

void tst_overlaydialog::manifestChannel()
{
    QVERIFY(m_work->writeFile("m/AndroidManifest.xml", kManifest.toUtf8()));
    const QString path = m_work->filePath("m/AndroidManifest.xml");
    // Called through PackOverlayDialog here and through OverlayFolder in
    // manifestThatCannotBeRead(), so both ways in are exercised.
    QVERIFY(PackOverlayDialog::setManifestChannel(path, 80001, "store_01"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    const QDomNodeList metaData = document.elementsByTagName("meta-data");
    // The sample's four values start as "0", "", "keep" and "1" in document order. Both MainChId
    // entries must become 80001, including the one inside the activity, and ClientChId must become
    // store_01.
    QCOMPARE(metaData.count(), 4);
    QCOMPARE(metaData.at(0).toElement().attribute("android:value"), QStringLiteral("80001"));
    QCOMPARE(metaData.at(1).toElement().attribute("android:value"), QStringLiteral("store_01"));
    QCOMPARE(metaData.at(2).toElement().attribute("android:value"), QStringLiteral("keep"));   // other case
    QCOMPARE(metaData.at(3).toElement().attribute("android:value"), QStringLiteral("80001"));  // both set
    // Parsing has read the file to its end, so it must be rewound before the raw text can be read.
    file.seek(0);
    const QByteArray text = file.readAll();
    // The sample spells the encoding in lower case; the capitals show that the declaration was
    // written anew.
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(text.contains("\n    <application>"));   // indented by 4
}

void tst_overlaydialog::manifestThatCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("content");
    // Needed besides the content, because an empty content alone could not tell a missing file
    // from an empty one.
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not XML") << QByteArray("<manifest><meta-data") << true;
}

void tst_overlaydialog::manifestThatCannotBeRead()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    const QString path = m_work->filePath("m/AndroidManifest.xml");
    if (present)
        QVERIFY(m_work->writeFile("m/AndroidManifest.xml", content));
    QVERIFY(!OverlayFolder::setManifestChannel(path, 80001, "a"));
    // A failed edit must neither create a missing manifest nor remove an existing one.
    QCOMPARE(QFileInfo::exists(path), present);
    if (present) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so content that cannot be parsed has to survive the attempt.
        QCOMPARE(file.readAll(), content);
    }
}

void tst_overlaydialog::folderFromTemplate()
{
    const QString dir = rowFolder();
    QVERIFY(!dir.isEmpty());
    QCOMPARE(dir, QDir::currentPath() + "/data/apkmerger/overlay/80001/store_01");
    // The image constants are appended without a separator, so they have to bring their own
    // leading slash.
    QVERIFY(QFileInfo(dir + g_overlayMainBackground).isFile());
    QVERIFY(QFileInfo(dir + g_overlayCheckboxChecked).isFile());
    QCOMPARE(metaValues(dir + "/AndroidManifest.xml", "MainChId"), QStringList {"80001"});
    QCOMPARE(metaValues(dir + "/AndroidManifest.xml", "ClientChId"), QStringList {"store_01"});
    QFile manifest(dir + "/AndroidManifest.xml");

    // An existing folder is left as it is...
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/store_01/AndroidManifest.xml", "edited"));
    // None is also the result when nothing had to be done, so it does not prove that the folder
    // was just made.
    QCOMPARE(OverlayFolder::prepare(80001, "store_01"), OverlayFolder::None);
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QCOMPARE(manifest.readAll(), QByteArray("edited"));
    // Closed before the template is copied again, because Windows does not let an open file be
    // replaced freely.
    manifest.close();
    // ...unless all rows are confirmed: the template again, the channel again.
    QCOMPARE(OverlayFolder::prepare(80001, "store_01", true), OverlayFolder::None);
    // "edited" is not XML and would give "<unreadable>" here, so a proper value shows that the
    // manifest was replaced and then filled in again.
    QCOMPARE(metaValues(dir + "/AndroidManifest.xml", "ClientChId"), QStringList {"store_01"});
}

// The later cases each use a channel number of their own. A folder left by an earlier case would
// otherwise be accepted as existing and return None before the step under test is reached.
void tst_overlaydialog::folderRefusals()
{
    // A ClientChID that is no plain name never becomes a path.
    QCOMPARE(OverlayFolder::prepare(80001, "../../x"), OverlayFolder::CreateFailed);
    QCOMPARE(OverlayFolder::prepare(80001, ""), OverlayFolder::CreateFailed);
    // Seen from data/apkmerger/overlay/80001, "../../x" would resolve to data/apkmerger/x, so that
    // is where a stray folder would appear.
    QVERIFY(!QFileInfo::exists("data/apkmerger/x"));
    // A file where the channel's folder should be.
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80002", "file"));
    QCOMPARE(OverlayFolder::prepare(80002, "a"), OverlayFolder::CreateFailed);
    // No template.
    QVERIFY(QDir("data/apkmerger/overlay/common").removeRecursively());
    QCOMPARE(OverlayFolder::prepare(80003, "a"), OverlayFolder::CopyFailed);
    // Now the template exists but holds only a picture. The copy succeeds and the next step,
    // writing the channel into the manifest, is the one that fails.
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/common/res/x.png", "x"));
    QCOMPARE(OverlayFolder::prepare(80004, "a"), OverlayFolder::ManifestFailed);
    QCOMPARE(OverlayFolder::failureText(OverlayFolder::ManifestFailed), QStringLiteral("渠道信息配置错误"));
    QCOMPARE(OverlayFolder::failureText(OverlayFolder::CopyFailed), QStringLiteral("资源路径复制失败"));
    QCOMPARE(OverlayFolder::failureText(OverlayFolder::CreateFailed), QStringLiteral("资源路径创建失败"));
}

void tst_overlaydialog::templateIsInstalled()
{
    // Reads the installed template itself and not the copy made by init().
    const QString common = testpaths::workDir() + "/data/apkmerger/overlay/common";
    for (const QString& image : {g_overlayMainBackground, g_overlayHeader, g_overlayCenter, g_overlayDownCenter,
                                 g_overlayFooter, g_overlayPositiveNormal, g_overlayPositivePressed,
                                 g_overlayNegativeNormal, g_overlayNegativePressed, g_overlayCheckboxNormal,
                                 g_overlayCheckboxChecked}) {
        // Loading decodes the picture, so a file that is present but damaged fails as well.
        QImage loaded(common + image);
        QVERIFY2(!loaded.isNull(), qPrintable(image));
    }
    QFile background(common + g_overlayMainBackground);
    QVERIFY(background.open(QIODevice::ReadOnly));
    // The first 20 bytes are enough for the format check; an empty refusal means the picture is
    // accepted.
    QVERIFY(PackOverlayDialog::imageRefusal(background.read(20)).isEmpty());   // a real JPEG
}

void tst_overlaydialog::settingsDefaults()
{
    QVERIFY(!QFileInfo::exists(MergeSettings::path()));
    PackOverlayDialog dialog;
    QCOMPARE(dialog.m_color_bar, QStringLiteral("#aebdff"));
    QCOMPARE(dialog.m_color_bar_bgd, QStringLiteral("#99ff99"));
    // Read without any save: opening the dialog is enough to put the default colours into the ini.
    const QMap<QString, QString> stored = readIniToMap(MergeSettings::path());
    QCOMPARE(stored.value("color_bar"), QStringLiteral("#aebdff"));
    QCOMPARE(stored.value("color_bar_bgd"), QStringLiteral("#99ff99"));
    dialog.setOverlayFolder(rowFolder(), 80001);
    QCOMPARE(dialog.findChild<QLineEdit*>("le_pbar")->styleSheet(),
             QStringLiteral("background-color:#aebdff;border-radius:12px "));
    // Starts as "0" although nothing is stored; showModeFromTheDialog() shows it turning empty
    // after a cancelled choice.
    QCOMPARE(dialog.m_show_mode, QStringLiteral("0"));
    QCOMPARE(dialog.m_mv_version, QString());
}

void tst_overlaydialog::storedColoursAreRead()
{
    // What the merge timer's first read leaves: every colour "0".
    readIniValues(MergeSettings::path(), MergeSettings::mergeColorKeys());
    PackOverlayDialog dialog;
    // A stored "0" is kept as it stands. The default colours seen in settingsDefaults() do not
    // replace it.
    QCOMPARE(dialog.m_color_bar, QStringLiteral("0"));
    writeIniValues(MergeSettings::path(), {{"color_bar", "#112233"}, {"color_bar_bgd", "#445566"}});
    // A second dialog is made because the colours are taken from the ini during construction.
    PackOverlayDialog again;
    QCOMPARE(again.m_color_bar, QStringLiteral("#112233"));
    QCOMPARE(again.m_color_bar_bgd, QStringLiteral("#445566"));
}

void tst_overlaydialog::backgroundChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // Empty means that the picture is accepted; otherwise this is the exact text of the message
    // box.
    QTest::addColumn<QString>("refusal");

    QTest::newRow("JPEG") << "bg.jpg" << imageBytes("JPG", Qt::red) << "";
    // The bytes decide and not the name: a JPEG called bg.png passes, while the next row's PNG
    // called x.jpg is refused.
    QTest::newRow("JPEG named png") << "bg.png" << imageBytes("JPG", Qt::red) << "";
    QTest::newRow("PNG named jpg") << "x.jpg" << imageBytes("PNG", Qt::red) << "该图片格式为PNG格式, 请上传 jpg 格式的图片";
    // The length is given because the data holds zero bytes, at which a plain string literal would
    // be cut. It is 6 bytes of signature, 7 of header and the closing semicolon, 14 in all.
    QTest::newRow("GIF") << "x.gif" << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14) << "该图片格式为GIF格式, 请上传 jpg 格式的图片";
    QTest::newRow("BMP") << "x.jpg" << imageBytes("BMP", Qt::red) << "该图片格式为BMP格式, 请上传 jpg 格式的图片";
    QTest::newRow("text") << "x.jpg" << QByteArray("hello") << "请检查图片格式";
    // An empty file gets the same text as one of unknown format.
    QTest::newRow("empty") << "x.jpg" << QByteArray() << "请检查图片格式";
}

void tst_overlaydialog::backgroundChoice()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);

    QVERIFY(m_work->writeFile("pictures/" + name, bytes));
    const QString chosen = m_work->filePath("pictures/" + name);
    QString caption;
    QString filter;
    // Takes the place of the file chooser, notes the caption and filter it was asked to show and
    // returns the prepared picture.
    choosers::setFileChooserHookForTesting([&](const QString& c, const QString& f) {
        caption = c;
        filter = f;
        return QStringList {chosen};
    });

    const QString folder = rowFolder();
    PackOverlayDialog dialog;
    dialog.setOverlayFolder(folder, 80001);
    // m_default_bg is read after setOverlayFolder(). It names the file that a save replaces, so
    // its bytes are kept for the comparison at the end.
    QFile original(dialog.m_default_bg);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    // An answer is queued only for rows with a refusal; an accepted picture is expected to open no
    // message box.
    ModalAnswerer answer;
    if (!refusal.isEmpty())
        answer.press(QMessageBox::Ok);
    button(&dialog, "pb_main_bg")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(caption, QStringLiteral("只能选择JPG图像"));
    QCOMPARE(filter, QStringLiteral("Images (*.jpg);;PNG Files(*.png);;GIF Files(*.gif)"));
    if (!refusal.isEmpty()) {
        QCOMPARE(answer.text(), refusal);
        QCOMPARE(answer.title(), QStringLiteral("提示"));
    }
    // A refused picture leaves the choice on the default background.
    QCOMPARE(dialog.m_chosen_bg, refusal.isEmpty() ? chosen : dialog.m_default_bg);

    button(&dialog, "pb_save")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(original.open(QIODevice::ReadOnly));
    // After saving, the folder's background equals the chosen file byte for byte, so it is copied
    // and not encoded again. After a refusal it is as before.
    QCOMPARE(original.readAll(), refusal.isEmpty() ? bytes : before);
}

void tst_overlaydialog::saveWithoutBackground()
{
    const QString folder = rowFolder();
    const QDateTime before = QFileInfo(folder + g_overlayMainBackground).lastModified();
    // Lets the clock move on, so that a rewritten file would carry a later time than the one
    // noted.
    QThread::msleep(20);
    PackOverlayDialog dialog;
    dialog.setOverlayFolder(folder, 80001);
    button(&dialog, "pb_save")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // With no new picture chosen, saving must not touch the background file at all.
    QCOMPARE(QFileInfo(folder + g_overlayMainBackground).lastModified(), before);
}

void tst_overlaydialog::versionValue_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("emitted");

    // The value is carried as text; as a number it would lose the zeros and become 123.
    QTest::newRow("digits with leading zeros") << true << "00123" << "00123";
    QTest::newRow("letters cannot be typed") << true << "12ab3" << "123";
    // Twelve digits are typed and the last two are dropped.
    QTest::newRow("at most ten digits") << true << "123456789012" << "1234567890";
    // versionValue() does not type "55" in this row, since the field stays hidden; what counts is
    // that an empty value is emitted.
    QTest::newRow("unticked") << false << "55" << "";
}

void tst_overlaydialog::versionValue()
{
    QFETCH(bool, ticked);
    QFETCH(QString, typed);
    QFETCH(QString, emitted);

    PackOverlayDialog dialog;
    dialog.setOverlayFolder(rowFolder(), 80001);
    // isVisible() is true only when the parents are shown too, so without this the check after
    // ticking could not pass.
    dialog.show();
    auto* box = dialog.findChild<QCheckBox*>("cb_mv_version");
    auto* edit = dialog.findChild<QLineEdit*>("le_mv_version");
    QVERIFY(!edit->isVisible());
    if (ticked) {
        box->click();
        QVERIFY(edit->isVisible());
        QTest::keyClicks(edit, typed);
    }
    // Created before the click, because a spy records only signals sent after it is attached.
    QSignalSpy versions(&dialog, &PackOverlayDialog::signal_mv_version);
    button(&dialog, "pb_save")->click();
    // Saving emits exactly once in every row, the unticked one included, so a receiver also learns
    // that there is no version.
    QCOMPARE(versions.count(), 1);
    QCOMPARE(versions.first().first().toString(), emitted);
    QCOMPARE(dialog.m_mv_version, emitted);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_overlaydialog::emptyVersionRefused()
{
    PackOverlayDialog dialog;
    dialog.setOverlayFolder(rowFolder(), 80001);
    // Ticking the box without typing anything makes the value required but empty.
    dialog.findChild<QCheckBox*>("cb_mv_version")->click();
    QSignalSpy versions(&dialog, &PackOverlayDialog::signal_mv_version);
    ModalAnswerer answer(QMessageBox::Ok);
    button(&dialog, "pb_save")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("MOVANE_VERCODE不能为空"));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QCOMPARE(versions.count(), 0);
    // The refusal must not accept the dialog, so the user can still fill in the version.
    QVERIFY(dialog.result() != QDialog::Accepted);
}

void tst_overlaydialog::colourPick()
{
    PackOverlayDialog dialog;
    dialog.setOverlayFolder(rowFolder(), 80001);
    // A cancelled pick keeps the colour; a pick is written as #rrggbb.
    button(&dialog, "pb_pbar")->click();
    // Taking the entry off leaves the record empty, so the next comparison sees the start colour
    // of its own pick.
    QCOMPARE(m_colourStarts.takeLast(), QColor("#aebdff"));
    QCOMPARE(dialog.m_color_bar, QStringLiteral("#aebdff"));
    // Each part is written with two digits: 1, 2 and 255 become 01, 02 and ff.
    m_colourAnswers << QColor(1, 2, 255);
    button(&dialog, "pb_pbar_bg")->click();
    QCOMPARE(m_colourStarts.takeLast(), QColor("#99ff99"));
    QCOMPARE(dialog.m_color_bar_bgd, QStringLiteral("#0102ff"));
    QCOMPARE(dialog.findChild<QLineEdit*>("le_pbar_bg")->styleSheet(),
             QStringLiteral("background-color:#0102ff;border-radius:12px "));
    button(&dialog, "pb_save")->click();
    const QMap<QString, QString> stored = readIniToMap(MergeSettings::path());
    // The cancelled pick saves the colour the dialog opened with, next to the newly picked one.
    QCOMPARE(stored.value("color_bar"), QStringLiteral("#aebdff"));
    QCOMPARE(stored.value("color_bar_bgd"), QStringLiteral("#0102ff"));

    // A colour never set ("0") starts the dialog from white.
    writeIniValues(MergeSettings::path(), {{"color_bar", ""}});
    // The empty value just written is read back as "0", and cancelling the pick leaves it at "0"
    // instead of turning it into white.
    PackOverlayDialog unset;
    button(&unset, "pb_pbar")->click();
    QCOMPARE(m_colourStarts.takeLast(), QColor(Qt::white));
    QCOMPARE(unset.m_color_bar, QStringLiteral("0"));
}

void tst_overlaydialog::showModePreselection_data()
{
    QTest::addColumn<QString>("stored");   // "-" for no file
    QTest::addColumn<int>("checked");
    // The mode is the stored text as it stands, even where it does not match the button that is
    // checked.
    QTest::addColumn<QString>("mode");

    QTest::newRow("no file") << "-" << 2 << "";
    // Unlike "-", an empty entry means that the ini exists but lacks Show_Mode; both preselect
    // button 2 and give an empty mode.
    QTest::newRow("no key") << "" << 2 << "";
    QTest::newRow("1") << "1" << 1 << "1";
    QTest::newRow("0") << "0" << 0 << "0";
    // No button has the number 7, so the preselected button 2 stays checked while the mode remains
    // "7".
    QTest::newRow("7 changes nothing") << "7" << 2 << "7";
    // Text that is no number converts to 0 and checks button 0, but the mode itself is not
    // rewritten.
    QTest::newRow("abc reads as 0") << "abc" << 0 << "abc";
}

void tst_overlaydialog::showModePreselection()
{
    QFETCH(QString, stored);
    QFETCH(int, checked);
    QFETCH(QString, mode);

    // Writes a different key, so that the file is there without Show_Mode.
    if (stored == "")
        writeIniValues(MergeSettings::path(), {{"color_bar", "#123456"}});
    else if (stored != "-")
        QVERIFY(writeMapToIni(MergeSettings::path(), {{"Show_Mode", stored}}));
    ShowMode dialog("比例模式");
    QCOMPARE(dialog.m_mode, mode);
    const QStringList texts {"\t等比平铺屏幕，多余部分会被剪切", "等比缩放，一边铺满屏幕，不足的一边会用黑色填充",
                             "\t平铺屏幕，非等比缩放，图片可能会发生变形"};
    for (int i = 0; i < 3; ++i) {
        auto* button = dialog.findChild<QRadioButton*>(QString("radioButton_%1").arg(i));
        // Tests all three buttons, so exactly the expected one may be checked.
        QCOMPARE(button->isChecked(), i == checked);
        QCOMPARE(button->text(), texts.at(i));
    }

    // Cancel writes nothing and leaves the stored mode.
    const QByteArray before = QFileInfo::exists(MergeSettings::path()) ? QByteArray("exists") : QByteArray();
    ModalAnswerer answer(QMessageBox::Cancel);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(answer.done());
    QCOMPARE(dialog.m_mode, mode);
    // Only the existence of the file is compared; in the "no file" row it shows that opening and
    // cancelling create no ini.
    QCOMPARE(QFileInfo::exists(MergeSettings::path()) ? QByteArray("exists") : QByteArray(), before);
}

void tst_overlaydialog::showModeStoresOnOk()
{
    ShowMode dialog("比例模式");
    ModalAnswerer answer;
    // The function is given the dialog while it is open and picks a button before Ok. Button 0 is
    // used because 2 is preselected, so storing "0" proves that the choice was taken.
    answer.press(QMessageBox::Ok, [](QWidget* shown) {
        shown->findChild<QRadioButton*>("radioButton_0")->setChecked(true);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(dialog.m_mode, QStringLiteral("0"));
    QCOMPARE(readIniToMap(MergeSettings::path()).value("Show_Mode"), QStringLiteral("0"));
}

void tst_overlaydialog::showModeFromTheDialog()
{
    PackOverlayDialog dialog;
    dialog.setOverlayFolder(rowFolder(), 80001);
    // Cancelled with nothing stored: an empty mode.
    {
        ModalAnswerer answer(QMessageBox::Cancel);
        button(&dialog, "pb_show_mode")->click();
        QVERIFY(answer.done());
        // The "0" set by setOverlayFolder() is replaced by the empty mode of the cancelled dialog.
        QCOMPARE(dialog.m_show_mode, QString());
    }
    {
        ModalAnswerer answer;
        answer.press(QMessageBox::Ok, [](QWidget* shown) {
            shown->findChild<QRadioButton*>("radioButton_1")->setChecked(true);
        });
        button(&dialog, "pb_show_mode")->click();
        QVERIFY(answer.done());
        QCOMPARE(dialog.m_show_mode, QStringLiteral("1"));
    }
    // Mode 1 fits the picture inside with black beside it.
    const QPixmap shown = dialog.findChild<QLabel*>("label_main_bg")->pixmap(Qt::ReturnByValue);
    // The preview pixmap keeps the full 600 by 400 in this mode, with the black parts belonging to
    // it.
    QCOMPARE(shown.size(), QSize(600, 400));
    {
        // The same cancel as at the start, but now a mode is stored, so "1" comes back and not an
        // empty string.
        ModalAnswerer answer(QMessageBox::Cancel);
        button(&dialog, "pb_show_mode")->click();
        QVERIFY(answer.done());
        QCOMPARE(dialog.m_show_mode, QStringLiteral("1"));   // the stored one
    }
}

void tst_overlaydialog::gradientDialog()
{
    // Sets one real colour and one "0" and leaves the other two keys out, which covers the three
    // states a row can start from.
    writeIniValues(MergeSettings::path(), {{"color_bar_process_start", "#010203"}, {"color_bar_bg_end", "0"}});
    packgradientdialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("渐变色配置"));
    // A key holding "0" and a key that is missing both appear as an empty string.
    QCOMPARE(dialog.colors(), (QStringList {"#010203", "", "", ""}));

    // Row 2 picked; row 1 cancelled (it keeps its stored colour).
    m_colourAnswers << QColor();
    button(&dialog, "pb_pbar_process_start")->click();
    QCOMPARE(m_colourStarts.takeLast(), QColor("#010203"));
    m_colourAnswers << QColor(0xab, 0xcd, 0xef);
    button(&dialog, "pb_pbar_process_end")->click();
    // A row without a colour opens the chooser with white.
    QCOMPARE(m_colourStarts.takeLast(), QColor(Qt::white));
    QCOMPARE(dialog.findChild<QLineEdit*>("color_bar_process_end")->styleSheet(),
             QStringLiteral("background-color:#abcdef;border-radius:12px "));
    button(&dialog, "button_save")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QMap<QString, QString> stored = readIniToMap(MergeSettings::path());
    QCOMPARE(stored.value("color_bar_process_start"), QStringLiteral("#010203"));
    QCOMPARE(stored.value("color_bar_process_end"), QStringLiteral("#abcdef"));
    // Rows never picked stand as "0" in the file after saving, although colors() reported them as
    // empty.
    QCOMPARE(stored.value("color_bar_bg_start"), QStringLiteral("0"));
    QCOMPARE(stored.value("color_bar_bg_end"), QStringLiteral("0"));
}

void tst_overlaydialog::looks()
{
    PackOverlayDialog overlay;
    overlay.setOverlayFolder(rowFolder(), 80001);
    // Ticked so that the version field is part of the picture.
    overlay.findChild<QCheckBox*>("cb_mv_version")->click();
    // Only checks that a picture was produced; its content is not compared with anything.
    QVERIFY(!grabs::grabToPng(&overlay, "overlaydialog").isEmpty());
    ShowMode mode("比例模式");
    QVERIFY(!grabs::grabToPng(&mode, "overlaydialog_showmode").isEmpty());
    packgradientdialog gradient;
    QVERIFY(!grabs::grabToPng(&gradient, "overlaydialog_gradient").isEmpty());
}

QTEST_MAIN(tst_overlaydialog)
#include "tst_overlaydialog.moc"
