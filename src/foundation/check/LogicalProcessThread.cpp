/*
 * Takes lists of files, has them checked and emits for a file either a refusal text or a signal
 * that lets it go on. startCheckFileSlot spreads the work over two workers, each in its own
 * thread, and joins their verdicts by file index; requests queue up because the join state holds
 * one request at a time. The other start slots do the checks themselves, one file after another,
 * in the thread they are called on. In all of them a FileStamp is taken before the file is read
 * and compared just before it is passed on, so a verdict is not applied to changed content.
 */
#include "foundation/check/LogicalProcessThread.h"

#include "foundation/check/DecompressionThread.h"
#include "foundation/check/FileCheckRules.h"
#include "foundation/check/PackageProbes.h"
#include "foundation/check/ParseThread.h"
#include "foundation/transfer/FileMd5Cache.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>

// The workers are created without a parent because Qt refuses to move an object that has one to
// another thread. From then on the signals between them and this object are delivered through
// event loops, so the join state is touched only by this object's own slots.
LogicalProcessThread::LogicalProcessThread(const CheckTimeouts& timeouts, QObject* parent)
    : QObject(parent)
    , m_timeouts(timeouts)
    , m_parseThread(new QThread)
    , m_decompressionThread(new QThread)
    , m_parseWorker(new ParseThread(timeouts))
    , m_decompressionWorker(new DecompressionThread(timeouts))
{
    // A queued signal stores copies of its arguments, which Qt can do only for types it knows, so
    // the stamp type is registered before any signal carries one.
    FileStamp::registerMetaType();
    m_parseThread->setObjectName(QStringLiteral("ParseThread"));
    m_decompressionThread->setObjectName(QStringLiteral("DecompressionThread"));
    m_parseWorker->moveToThread(m_parseThread);
    m_decompressionWorker->moveToThread(m_decompressionThread);

    connect(this, &LogicalProcessThread::fileNamesSig, m_parseWorker, &ParseThread::parseFileSlot);
    connect(this, &LogicalProcessThread::fileNamesSig, m_decompressionWorker,
            &DecompressionThread::decompressionFileSlot);
    // The text slots only store what they get; the flag slots below pick it up. A worker therefore
    // has to send a file's text or facts before its flag, and its flag before displaySig.
    connect(m_parseWorker, &ParseThread::parseQMessageBoxSig, this, &LogicalProcessThread::parseQMessageBoxSlot);
    connect(m_decompressionWorker, &DecompressionThread::decompressionQMessageBoxSig, this,
            &LogicalProcessThread::zipQMessageBoxSlot);
    connect(m_parseWorker, &ParseThread::flagStatusSig, this, &LogicalProcessThread::updateParseSlot);
    connect(m_decompressionWorker, &DecompressionThread::flagStatus, this, &LogicalProcessThread::updataZipSlot);
    connect(m_parseWorker, &ParseThread::parseEndSig, this, &LogicalProcessThread::parseInformationSlot);
    connect(this, &LogicalProcessThread::checkEndSig, m_parseWorker, &ParseThread::updateCheckStatusSlot);
    connect(m_parseWorker, &ParseThread::displaySig, this, &LogicalProcessThread::getCheckResultSlot);
    connect(m_decompressionWorker, &DecompressionThread::displaySig, this, &LogicalProcessThread::getCheckResultSlot);

    m_parseThread->start(QThread::InheritPriority);
    m_decompressionThread->start(QThread::InheritPriority);
}

LogicalProcessThread::~LogicalProcessThread()
{
    // Both threads are asked to stop before either is waited for, so that they wind down at the
    // same time. quit() takes effect only when a worker returns to its event loop; the
    // interruption request is what a running check can notice earlier.
    for (QThread* thread : {m_parseThread, m_decompressionThread}) {
        thread->requestInterruption();
        thread->quit();
    }
    for (QThread* thread : {m_parseThread, m_decompressionThread})
        thread->wait();
    // Deleted only after wait(): no slot of a worker can be running any more, and a QThread must
    // not be destroyed while it runs.
    delete m_parseWorker;
    delete m_decompressionWorker;
    delete m_parseThread;
    delete m_decompressionThread;
}

// Asks about the thread the calling slot runs on, not about the two worker threads.
bool LogicalProcessThread::stopping()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void LogicalProcessThread::startCheckFileSlot(const QStringList& filesList, const QString& chid)
{
    qDebug() << " LogicalProcessThread::startCheckFileSlot, start ";
    // While a request is running its successor only joins the queue; getCheckResultSlot starts it
    // after the last file is answered.
    m_waiting.append(Request {filesList, chid});
    if (!m_busy)
        beginNextRequest();
}

void LogicalProcessThread::beginNextRequest()
{
    while (!m_waiting.isEmpty()) {
        const Request request = m_waiting.takeFirst();
        // An empty list would bring no verdicts, so nothing would ever end the request and m_busy
        // would stay set. It is dropped without a signal.
        if (request.files.isEmpty())
            continue;
        const int n = request.files.size();
        // All the state is reset before the signal goes out, since the verdicts that come back are
        // written into these vectors by index. Each vector has one entry for each file, in the
        // order of the request.
        m_busy = true;
        m_files = request.files;
        m_parseVerdicts = QVector<Verdict>(n, Pending);
        m_zipVerdicts = QVector<Verdict>(n, Pending);
        m_parseRefusals = QVector<QString>(n);
        m_zipRefusals = QVector<QString>(n);
        m_parseRefusal.clear();
        m_zipRefusal.clear();
        m_answered = QVector<bool>(n, false);
        m_objects = QVector<QJsonObject>(n);
        m_stamps.clear();
        // Stamped before the workers hear of the files, so a change at any time during either
        // check shows up in the comparison at the end.
        for (const QString& file : request.files)
            m_stamps.append(FileStamp::of(file));
        m_currentFileName.clear();
        m_currentObject = QJsonObject();
        emit fileNamesSig(request.files, request.chid);
        return;
    }
    // Reached only when the queue holds nothing that can be started.
    m_busy = false;
}

void LogicalProcessThread::parseQMessageBoxSlot(const QString& msg)
{
    // Held until the next flag from the same worker, which says which file the text belongs to.
    m_parseRefusal = msg;
}

void LogicalProcessThread::zipQMessageBoxSlot(const QString& msg)
{
    m_zipRefusal = msg;
}

void LogicalProcessThread::updateParseSlot(int index, bool parseFlag)
{
    // A flag that arrives with no request running, or with an index outside the current list, is
    // dropped instead of writing out of range.
    if (!m_busy || index < 0 || index >= m_parseVerdicts.size())
        return;
    m_parseVerdicts[index] = parseFlag ? Passed : Failed;
    if (!parseFlag)
        m_parseRefusals[index] = m_parseRefusal;
    m_parseRefusal.clear();
    // Facts are kept only if they were sent for this very file: if the last ones were for a.apk
    // and the flag is for b.apk, the object of b.apk stays empty.
    if (parseFlag && m_currentFileName == m_files.at(index))
        m_objects[index] = m_currentObject;
    // Cleared after every flag, so that the next file cannot inherit these facts.
    m_currentFileName.clear();
    m_currentObject = QJsonObject();
}

void LogicalProcessThread::updataZipSlot(int index, bool zipFlag)
{
    if (!m_busy || index < 0 || index >= m_zipVerdicts.size())
        return;
    m_zipVerdicts[index] = zipFlag ? Passed : Failed;
    if (!zipFlag)
        m_zipRefusals[index] = m_zipRefusal;
    // Cleared after a pass too, so that an old text does not turn up with a later refusal.
    m_zipRefusal.clear();
}

void LogicalProcessThread::parseInformationSlot(const QString& fileName, const QJsonObject& object)
{
    m_currentFileName = fileName;
    m_currentObject = object;
}

// Runs whenever either worker reports, and goes over the whole list each time. A file is answered
// as soon as both verdicts are in, whatever the state of the files before it.
void LogicalProcessThread::getCheckResultSlot()
{
    if (!m_busy)
        return;
    bool allAnswered = true;
    for (int i = 0; i < m_files.size(); ++i) {
        if (m_answered.at(i))
            continue;
        if (m_parseVerdicts.at(i) == Pending || m_zipVerdicts.at(i) == Pending) {
            allAnswered = false;
            continue;
        }
        // Marked before the signals go out; later rounds skip the file, so it gets one answer
        // however often the workers report.
        m_answered[i] = true;
        const bool inspected = m_parseVerdicts.at(i) == Passed;
        // One answer for each file, by priority: the archive verdict, then the inspection, then a
        // change of the file. If both checks failed, only the archive text is shown.
        if (m_zipVerdicts.at(i) == Failed)
            emit updateQMessageBoxSig(m_zipRefusals.at(i));
        else if (!inspected)
            emit updateQMessageBoxSig(m_parseRefusals.at(i));
        else if (!m_stamps.at(i).matches(m_files.at(i)))
            emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(m_files.at(i)));
        else
            emit checkMd5Sig(m_files.at(i), m_objects.at(i), m_stamps.at(i));
        // The inspection worker waits after every file that passed inspection.
        if (inspected)
            emit checkEndSig();
    }
    // m_busy stays true up to here, so a request made by a receiver of the signals above is queued
    // and cannot reset the vectors while the loop still reads them.
    if (allAnswered)
        beginNextRequest();
}

// With checkFlag unset, only the number from iosNosdk is reported and iosRefusal is not consulted;
// with it set, the full rules decide.
void LogicalProcessThread::iosStartCheckFileSlot(const QStringList& filesList, const QString& chid, bool checkFlag)
{
    qDebug() << " LogicalProcessThread::iosStartCheckFileSlot, start ";
    // Read once before the loop, so that all files of the list are judged by the same account
    // data.
    const FileCheckRules::AccountSecid secid = FileCheckRules::accountSecid();
    for (const QString& file : filesList) {
        // Tested before each file, so a stop leaves the remaining files without an answer.
        if (stopping())
            return;
        const FileStamp stamp = FileStamp::of(file);
        const QString damaged = FileCheckRules::archiveRefusal(file, m_timeouts.zipTestMs);
        if (!damaged.isEmpty()) {
            emit updateQMessageBoxSig(damaged);
            continue;
        }
        const HelperToolResult answer = FileCheckRules::probe(file, FileCheckRules::kIosGetInfo, m_timeouts.probeMs);
        // A probe that gave no answer has not read the package: no verdict on
        // the file, nor on its SDK.
        if (!answer.answered()) {
            emit updateQMessageBoxSig(FileCheckRules::toolFailedText(file, answer));
            continue;
        }
        if (!checkFlag) {
            // No value means that the account data could not settle the question; that is reported
            // as such and not taken as either result.
            const std::optional<int> nosdk = FileCheckRules::iosNosdk(chid, secid, answer.object);
            if (!nosdk)
                emit updateQMessageBoxSig(FileCheckRules::accountUnknownText(file));
            else if (!stamp.matches(file))
                emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(file));
            else
                emit updateNosdkSig(file, *nosdk, stamp);
            continue;
        }
        const QString refusal = FileCheckRules::iosRefusal(file, chid, secid, answer.object);
        if (!refusal.isEmpty())
            emit updateQMessageBoxSig(refusal);
        else if (!stamp.matches(file))
            emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(file));
        else
            emit checkMd5Sig(file, answer.object, stamp);
    }
}

void LogicalProcessThread::fastenStartCheckFileSlot(const QString& fileName, const QString& chid)
{
    qDebug() << " LogicalProcessThread::fastenStartCheckFileSlot, start ";
    // The stamp comes before the archive test, so the comparison at the end covers both the test
    // and the probe.
    const FileStamp stamp = FileStamp::of(fileName);
    const QString damaged = FileCheckRules::archiveRefusal(fileName, m_timeouts.zipTestMs);
    if (!damaged.isEmpty()) {
        emit updateQMessageBoxSig(damaged);
        return;
    }
    const HelperToolResult answer =
        FileCheckRules::probe(fileName, FileCheckRules::kCheckApkInfo, m_timeouts.probeMs);
    qDebug() << "check_apk_info" << answer.object.keys() << fileName;
    // A probe that gave no answer has not read the package: that is no
    // verdict on the SDK, and the job must not be ordered as one without it.
    if (!answer.answered()) {
        emit updateQMessageBoxSig(FileCheckRules::toolFailedText(fileName, answer));
        return;
    }
    const std::optional<int> nosdk = FileCheckRules::checkApkNosdk(chid, FileCheckRules::accountSecid(), answer.object);
    if (!nosdk)
        emit updateQMessageBoxSig(FileCheckRules::accountUnknownText(fileName));
    else if (!stamp.matches(fileName))
        emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(fileName));
    else
        emit fastenCheckMd5Sig(fileName, *nosdk, stamp);
}

void LogicalProcessThread::batchwinStartCheckFileSlot(const QStringList& filesList, const QString& chid)
{
    qDebug() << " LogicalProcessThread::batchwinStartCheckFileSlot, start ";
    const FileCheckRules::AccountSecid secid = FileCheckRules::accountSecid();
    for (const QString& file : filesList) {
        if (stopping())
            return;
        // Lower-cased, so "GAME.OBB" is treated like "game.obb"; suffix() takes only what follows
        // the last dot.
        const QString suffix = QFileInfo(file).suffix().toLower();
        const FileStamp stamp = FileStamp::of(file);
        if (suffix == QLatin1String("obb")) {
            // An OBB file is answered too, with the digest by which the probe
            // names it in the packages that need it ("cobb_md5"): its tail's.
            // Its content is the game's own, not necessarily an archive, so
            // the archive tester has nothing to say about it.
            const QString md5 = getFileTailMd5(file);
            // Empty text can only mean a failed read: an empty file still has a digest of 32 hex
            // digits.
            if (md5.isEmpty())
                emit updateQMessageBoxSig(QStringLiteral("文件 %1 无法读取，请检查文件后再上传").arg(file));
            else if (!stamp.matches(file))
                emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(file));
            else
                emit batchwinCheckMd5Sig(file, QJsonObject(), md5, stamp);
            continue;
        }
        // Comes before the suffix test, so a damaged file with another suffix is reported as
        // damaged and not as the wrong type.
        const QString damaged = FileCheckRules::archiveRefusal(file, m_timeouts.zipTestMs);
        if (!damaged.isEmpty()) {
            emit updateQMessageBoxSig(damaged);
            continue;
        }
        if (suffix != QLatin1String("apk")) {
            // Every chosen file gets its answer, or the page would wait for it.
            emit updateQMessageBoxSig(QStringLiteral("文件 %1 不是APK或OBB文件").arg(file));
            continue;
        }
        const HelperToolResult answer = FileCheckRules::probe(file, FileCheckRules::kApkInfo, m_timeouts.probeMs);
        // batchRefusal sees the object only if the probe answered. Otherwise the failure text
        // takes the place of a refusal, so one test below handles both.
        const QString refusal = answer.answered() ? FileCheckRules::batchRefusal(file, chid, secid, answer.object)
                                                  : FileCheckRules::toolFailedText(file, answer);
        if (!refusal.isEmpty())
            emit updateQMessageBoxSig(refusal);
        else if (!stamp.matches(file))
            emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(file));
        else
            emit batchwinCheckMd5Sig(file, answer.object, FileCheckRules::text(answer.object, "capkmd5"), stamp);
    }
}

void LogicalProcessThread::addStartCheckFileSlot(const QString& fileName, const QString& chid, bool checkFlag)
{
    qDebug() << " LogicalProcessThread::addStartCheckFileSlot, start ";
    const FileStamp stamp = FileStamp::of(fileName);
    // A new result reads as FailedToStart, so if the probe leaves it unfilled it counts as no
    // answer and not as an empty package.
    HelperToolResult answer;
    const QString damaged = testAndProbe(fileName, stamp, FileCheckRules::kApkInfo, &answer);
    // Tools killed by a stop request also come back without an answer; leaving here keeps that
    // from being shown as a fault of the file.
    if (stopping())
        return;
    if (!damaged.isEmpty()) {
        emit updateQMessageBoxSig(damaged);
        return;
    }
    // A probe that gave no answer has not read the package: that is no
    // verdict on the file nor on its SDK either.
    if (!answer.answered()) {
        emit updateQMessageBoxSig(FileCheckRules::toolFailedText(fileName, answer));
        return;
    }
    // Here only the number from addNosdk is wanted, and it goes out on the same signal that
    // fastenStartCheckFileSlot uses.
    if (!checkFlag) {
        if (!stamp.matches(fileName))
            emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(fileName));
        else
            emit fastenCheckMd5Sig(fileName, FileCheckRules::addNosdk(chid, answer.object), stamp);
        return;
    }
    // isApkSigned and hasCarrierPayLibs are given the path, not the probe's answer, so the stamp
    // is compared only after they have returned.
    const QString refusal = FileCheckRules::addRefusal(fileName, chid, FileCheckRules::accountSecid(), answer.object,
                                                       isApkSigned(fileName), hasCarrierPayLibs(fileName));
    if (!refusal.isEmpty())
        emit updateQMessageBoxSig(refusal);
    else if (!stamp.matches(fileName))
        emit updateQMessageBoxSig(FileStamp::changedDuringCheckText(fileName));
    else
        emit addCheckMd5Sig(fileName, stamp);
}

// `answer` must not be null, as it is read here once the archive has passed. The stamp has to be
// one taken before the call: the digest is stored under it, and a later one could tie an old
// digest to new content.
QString LogicalProcessThread::testAndProbe(const QString& file, const FileStamp& stamp, const QString& mode,
                                           HelperToolResult* answer)
{
    const QString damaged =
        FileCheckRules::archiveRefusalWithProbe(file, m_timeouts.zipTestMs, mode, m_timeouts.probeMs, answer);
    // The probe's digest of the whole file serves the upload that follows,
    // which then need not read the package once more for it.
    if (damaged.isEmpty() && answer->answered())
        FileMd5Cache::instance().remember(file, stamp, FileCheckRules::text(answer->object, "capkmd5"));
    return damaged;
}
