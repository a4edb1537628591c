/*
 * Builds the request maps and tags for saving, listing, deleting and redoing compression jobs.
 * Nothing is sent here: the caller posts the JobRequest it gets back.
 */
#include "jobs/CompressScript.h"

JobRequest CompressScript::save(const QString& chid, const QString& fid, const QString& action)
{
    return {{{QStringLiteral("chid"), chid}, {QStringLiteral("fid"), fid}, {QStringLiteral("action"), action}}, action};
}

JobRequest CompressScript::getList(const QString& chid, int pagecode)
{
    // The map holds text, so page 2 goes out as "2".
    return {{{QStringLiteral("action"), QStringLiteral("getList")},
             {QStringLiteral("chid"), chid},
             {QStringLiteral("pagecode"), QString::number(pagecode)},
             {QStringLiteral("pagesize"), QStringLiteral("20")}},
            QStringLiteral("Get_List")};
}

JobRequest CompressScript::delCompress(const QString& chid, const QString& md5)
{
    // The script receives "delCompress" from the map; the capitalised tag stays on this side.
    return {{{QStringLiteral("chid"), chid}, {QStringLiteral("md5"), md5}, {QStringLiteral("action"), QStringLiteral("delCompress")}},
            QStringLiteral("DelCompress")};
}

JobRequest CompressScript::redoCompress(const QString& chid, const QString& md5)
{
    return {{{QStringLiteral("chid"), chid}, {QStringLiteral("md5"), md5}, {QStringLiteral("action"), QStringLiteral("redoCompress")}},
            QStringLiteral("RedoCompress")};
}
