#pragma once

#include "jobs/JobRequest.h"

#include <QString>

class lingk_item_data;

// The requests of the linkage page and its poller, with the script each goes
// to: the row's first step decides it ("saveTrial" the small-package script,
// "saveFasten" the hardening script, "batchUpload" the hot-update script).
// Read the URL globals at the time of the call (after the login).
class LinkageRequests
{
public:
    struct Addressed {
        JobRequest request;
        QString url;
        bool isValid() const { return !url.isEmpty(); }
    };

    // May this package be uploaded? uploadfile.php, tag "LInk_Check" from a
    // batch run, "Get_Check" from a single-row pass.
    static Addressed preCheck(const lingk_item_data& row, const QString& tag);
    // Starts the row's chain on the package uploaded as `fid` (tag "LinkAge").
    static Addressed chainStart(const lingk_item_data& row, const QString& fid);
    // Adds the row's option to a chain the service holds (tag "LinkAge");
    // invalid for a row whose first step has no continuation.
    static Addressed continuation(const lingk_item_data& row);
    // The poller's state query (tag "GetState"); invalid for a row whose
    // first step is the hot update, which is never asked about.
    static Addressed stateQuery(const lingk_item_data& row);

    static constexpr const char* kBatchCheckTag = "LInk_Check";
    static constexpr const char* kSingleCheckTag = "Get_Check";
};
