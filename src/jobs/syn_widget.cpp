/*
 * Builds the contents of the resource-sync guide and, on request, asks the service for the
 * archive's link and opens it. The caller sets url, places the result of buildLayout() in the
 * shell and connects the download button to syn_down(). The resource path is cut into head and
 * tail, from which the instruction and test texts are put together. Most widgets start without a
 * parent, so the destructor has to work out who owns them by then.
 */
#include "jobs/syn_widget.h"

#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "foundation/widgets/mywidget.h"
#include "jobs/TrialScript.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The last eleven characters name the archive ("20201224_1/").
constexpr int kTailLength = 11;

QString tailOf(const QString& path)
{
    // For "pkg/20201224_1/" this gives "20201224_1/", and headOf() gives "pkg/". A path of exactly
    // eleven characters is all tail and leaves an empty head.
    return path.size() < kTailLength ? path : path.right(kTailLength);
}

QString headOf(const QString& path)
{
    // A path shorter than the tail comes back whole from both functions, so testText() then shows
    // it twice.
    return path.size() < kTailLength ? path : path.left(path.size() - kTailLength);
}

QFont consoleFont(int pointSize)
{
    return QFont(QStringLiteral("微软雅黑"), pointSize);
}

} // namespace

const QString syn_widget::kExampleDomain = QStringLiteral("cdn.example.com");

syn_widget::syn_widget(QString chid, QString resPath, QWidget* parent)
    : QWidget(parent)
    , m_chid(std::move(chid))
    , m_resPath(std::move(resPath))
{
    // Has no parent; the destructor deletes it in every case.
    shell = new mywidget;

    downloadButton = new QPushButton(QStringLiteral("下载"));
    downloadButton->setToolTip(QStringLiteral("请耐心等待"));
    downloadButton->setFixedSize(75, 25);
    downloadButton->setFont(consoleFont(10));

    m_noteLabel = new QLabel(QStringLiteral("说明:"));
    m_noteLabel->setFont(consoleFont(12));
    m_instructionLabel = new QLabel(instructionText());
    m_instructionLabel->setFont(consoleFont(10));
    m_testLabel = new QLabel(testText());
    m_testLabel->setFont(consoleFont(10));
    m_testLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_testLabel->setToolTip(QStringLiteral("鼠标双击选中 Ctrl+C 复制即可"));
    // Plain text: the path comes from the service.
    for (QLabel* label : {m_instructionLabel, m_testLabel})
        label->setTextFormat(Qt::PlainText);

    // The movie is a child of this widget, unlike the label that plays it, which is why the
    // destructor does not mention it.
    m_movie = new QMovie(QStringLiteral(":/images/ui_image/syn.gif"), QByteArray(), this);
    m_movieLabel = new QLabel;
    m_movieLabel->setMovie(m_movie);
    m_movieLabel->hide();
}

syn_widget::~syn_widget()
{
    // Once shown, the shell's dialog holds the group box and everything in
    // it; otherwise they are this guide's to free.
    const bool placed = m_groupBox && m_groupBox->parentWidget();
    // Tested before the shell is deleted, while the group box can still be asked for its parent.
    if (!placed) {
        if (m_outer) {
            // The layout was built but never placed. Deleting a layout does not delete the widgets
            // in it, so the group box goes separately and takes the labels and the button with it
            // as its children.
            delete m_outer;
            delete m_groupBox;
        } else {
            // buildLayout() never ran, so each of these is still without a parent and has to be
            // freed by itself.
            delete downloadButton;
            delete m_noteLabel;
            delete m_instructionLabel;
            delete m_testLabel;
            delete m_movieLabel;
        }
    }
    delete shell;
}

QString syn_widget::instructionText() const
{
    // The slash closing the tail is removed, so "pkg/20201224_1/" names the archive
    // 20201224_1.zip.
    return QStringLiteral("把同步资源包") + QString(tailOf(m_resPath)).remove(QLatin1Char('/'))
        + QStringLiteral(".zip 下载 下来，解压到源站根目录下");
}

QString syn_widget::testText() const
{
    // The tail keeps its slash here, as it is followed directly by the file name: "20201224_1/"
    // becomes "20201224_1/mvres.zip". The blank line splits the address in two for display.
    return QStringLiteral("测试方式: 确保 http://") + kExampleDomain + QLatin1Char('/') + headOf(m_resPath)
        + QStringLiteral("\n\n") + tailOf(m_resPath) + QStringLiteral("mvres.zip 能正常下载，其中") + kExampleDomain
        + QStringLiteral("表示CDN加速域名，测试时替换为自己的域名");
}

bool syn_widget::isAnimating() const
{
    return m_movie->state() == QMovie::Running;
}

QHBoxLayout* syn_widget::buildLayout()
{
    // The widgets can be arranged only once, so a further call returns the layout already built.
    if (m_outer)
        return m_outer;
    m_groupBox = new QGroupBox(QStringLiteral("资源同步"));
    QFont title = consoleFont(14);
    title.setWeight(63);
    m_groupBox->setFont(title);

    m_grid = new QGridLayout;
    m_grid->addWidget(m_noteLabel, 0, 0);
    m_grid->addWidget(m_instructionLabel, 0, 1);
    m_grid->addWidget(downloadButton, 1, 1);
    // The test text spans both columns, below the note and the button.
    m_grid->addWidget(m_testLabel, 2, 0, 1, 2);
    m_grid->setContentsMargins(10, 10, 20, 5);
    m_grid->setSpacing(10);
    // The note stays as narrow as its text; the instruction and the button
    // begin right after it.
    m_grid->setColumnStretch(1, 1);
    m_grid->setAlignment(downloadButton, Qt::AlignLeft);

    m_movieRow = new QHBoxLayout;
    m_movieRow->addWidget(m_movieLabel);
    m_movieRow->setContentsMargins(300, 20, 100, 0);

    m_column = new QVBoxLayout;
    m_column->addLayout(m_grid);
    m_column->addLayout(m_movieRow);
    // Takes up the spare height, so the texts stay at the top when the dialog is taller than they
    // need.
    m_column->addSpacerItem(new QSpacerItem(10, 50, QSizePolicy::Fixed, QSizePolicy::Expanding));
    // Makes the group box the parent of the widgets in these layouts; the destructor relies on
    // that when it deletes only the box.
    m_groupBox->setLayout(m_column);

    m_outer = new QHBoxLayout;
    m_outer->addWidget(m_groupBox);
    m_outer->setContentsMargins(20, 20, 20, 30);
    return m_outer;
}

void syn_widget::stopAnimation()
{
    m_movie->stop();
    m_movieLabel->hide();
}

void syn_widget::syn_down()
{
    // Starts before the request goes out; each of the three ways out below calls stopAnimation().
    m_movie->start();
    m_movieLabel->show();
    const JobRequest request = TrialScript::resDownload(m_chid, m_resPath);
    const ServiceReply reply(request.post(url), request.tag);
    if (reply.isTransportFailure()) {
        // Stopped before the box opens, so the animation does not go on behind it.
        stopAnimation();
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (reply.isSuccess()) {
        stopAnimation();
        // The reply's data is the link itself here, not an object as in the request that opened
        // this guide. A value that is not text reads as empty.
        const QString link = reply.data().toString();
        qDebug().noquote() << link;
        // Only a web address is opened, whatever the service sent.
        openWebAddress(link);
        return;
    }
    show_error_box(nullptr, QStringLiteral("错误"), reply.message(), QMessageBox::Ok);
    stopAnimation();
}
