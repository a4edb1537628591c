/*
 * Prepares packages, uploads and planned jobs for tests and reads back what became of them.
 * registerUpload() puts a package into the service as an uploaded file, by SQL for the row and by
 * a direct copy into the state folder for the bytes; plan() and job() address a job by script and
 * MD5. filesBeside() looks only at the local folder of a result.
 */
#include "support/JobFixtures.h"

#include "support/ApkFixtureBuilder.h"
#include "support/DevService.h"
#include "support/UploadedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace jobfixtures {

bool buildPackage(const QString& path, const QString& mainChid, const QString& secid,
                  const QList<QPair<QString, int>>& assets, QString* error, const QString& packageName)
{
    ApkFixtureBuilder builder = ApkFixtureBuilder::movaneApk(mainChid, QStringLiteral("store01"), secid);
    builder.setPackage(packageName).setVersion(7, QStringLiteral("1.7"));
    // Each asset gets its own seed, so two of equal size differ, while the same list gives the
    // same bytes each time. The seed starts at 1 because a xorshift state of 0 would stay 0.
    int seed = 1;
    for (const auto& asset : assets) {
        QByteArray bytes(asset.second, Qt::Uninitialized);
        // Little that deflate can shrink, so sizes stay telling.
        quint32 state = quint32(seed++) * 2654435761u;
        for (int i = 0; i < bytes.size(); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = char(state & 0xff);
        }
        builder.addEntry(QStringLiteral("assets/") + asset.first, bytes, true);
    }
    return builder.build(path, error);
}

QString registerUpload(const DevService& service, const QString& path, const QString& part, int accountId)
{
    const QString md5 = uploadedfiles::md5Of(path);
    if (md5.isEmpty())
        return QString();
    // The file's folder is named after the id the database hands out, so the row goes in first,
    // and its path is set once the copy is there.
    const QJsonArray inserted = service.sql(
        QStringLiteral("INSERT INTO uploads (name, md5, size, part, chid, filename, account_id) "
                       "VALUES ('', ?, ?, ?, ?, ?, ?) RETURNING fileid"),
        {md5, QString::number(QFileInfo(path).size()), part, QString::number(accountId), QFileInfo(path).fileName(),
         QString::number(accountId)});
    // A failed insert answers no rows; it becomes 0 and ends in the empty string that stands for
    // failure.
    const int id = inserted.isEmpty() ? 0 : inserted.first().toObject().value(QLatin1String("fileid")).toInt();
    if (id <= 0)
        return QString();
    const QString fileid = QString::number(id);
    const QString relative = QStringLiteral("files/uploads/%1/%2").arg(fileid, QFileInfo(path).fileName());
    const QString target = service.statePath() + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
        return QString();
    service.sql(QStringLiteral("UPDATE uploads SET path = ? WHERE fileid = ?"), {relative, fileid});
    return fileid;
}

bool plan(const DevService& service, const QString& script, const QString& md5, const QJsonObject& plan)
{
    return !service
                .admin({QStringLiteral("job"), script, md5,
                        QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact))})
                .isEmpty();
}

QJsonObject job(const DevService& service, const QString& script, const QString& md5)
{
    const QJsonArray rows =
        service.sql(QStringLiteral("SELECT * FROM jobs WHERE script = ? AND md5 = ?"), {script, md5});
    if (rows.isEmpty())
        return QJsonObject();
    QJsonObject row = rows.first().toObject();
    // The column holds JSON as text; the parsed object takes its place, an empty one if the text
    // does not parse.
    row.insert(QStringLiteral("states"),
               QJsonDocument::fromJson(row.value(QLatin1String("states")).toString().toUtf8()).object());
    return row;
}

QStringList filesBeside(const QString& resultPath)
{
    const QFileInfo result(resultPath);
    // Two kinds of names count. For "a.apk" the prefix finds "a.apk.part", and the pattern finds
    // "a.0123abcd.apk", with eight hex digits before the extension. The result itself matches
    // neither.
    const QString prefix = result.fileName() + QLatin1Char('.');
    const QString name = result.fileName();
    // A name without a dot, or with just a leading one, has no extension, so the digits go at the
    // end: ".out.0123abcd".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QRegularExpression kept(dot <= 0 ? '^' + QRegularExpression::escape(name) + "\\.[0-9a-f]{8}$"
                                           : '^' + QRegularExpression::escape(name.left(dot)) + "\\.[0-9a-f]{8}"
                                                 + QRegularExpression::escape(name.mid(dot)) + '$');
    QStringList found;
    const QDir folder = result.absoluteDir();
    // Hidden lets names with a leading dot through, System links whose target is gone.
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (entry.startsWith(prefix) || kept.match(entry).hasMatch())
            found << folder.filePath(entry);
    }
    return found;
}

} // namespace jobfixtures
