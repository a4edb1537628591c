#pragma once

#include "foundation/net/PostResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The pages' own blocking post (channel list, statistics, crash reports,
// records pages): the request object (members of any JSON type, numbers kept
// as numbers) goes out as "data=" + the envelope keyed by `chid`, as
// "application/x-www-form-urlencoded", and the wait is abandoned after
// `limitMs` whatever the traffic, because these pages block the user while
// they wait. Waits in a local event loop of the calling thread.
//
//     const PostResult result = FormPost::post(g_urlStatistics, request, chid, "Get_List", 15000);
//     if (!result.ok()) show_information_box(nullptr, "提示", FormPost::failureNotice(result), ...);
//
// The body is never written to the log (it is the encrypted request); the
// reply is, between two lines of asterisks, unless `tag` names a signing
// request.
class FormPost
{
public:
    static PostResult post(const QString& url, const QJsonObject& request, const QString& chid,
                           const QString& tag, int limitMs);
    // The same for a finished form body.
    static PostResult postBody(const QString& url, const QByteArray& body, const QString& tag, int limitMs);

    // "data=" + base64 of the envelope of `request`'s compact JSON keyed by
    // `chid` (pieces of 50 characters). Empty when it cannot be encrypted.
    static QByteArray body(const QJsonObject& request, const QString& chid);

    // What the pages tell the user of a failed post: "网络请求超时!" when the
    // limit ended the wait, nothing (empty) for a cancelled post, else the
    // post's own text, which names the HTTP status a server answered with.
    static QString failureNotice(const PostResult& result);
    // The post failed because the limit ended the wait (or the network
    // layer's own time-out).
    static bool timedOut(const PostResult& result);
    // The post was given up before its reply: its local loop returned
    // because the console or the caller's thread is ending, or somebody
    // aborted it. Nothing went wrong that the user should be told of; the log
    // has a line "Cancelled".
    static bool cancelled(const PostResult& result);

    // Tests shorten every limit to `ms` (a value <= 0 restores the pages' own).
    static void setLimitOverride(int ms);
    static int effectiveLimit(int limitMs);
};
