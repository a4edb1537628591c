#pragma once

// When a page that puts a failed upload back to waiting tells the user of
// it (the upload layer's own box is off there): a failure is told now and
// then, not at every attempt, as the page keeps trying by itself.
//
// A run of failures is told at once when an upload gave up on a piece (the
// failure lasted through every try, and this box is the user's only word of
// it), then each time ten failures per row have been counted. An upload that
// goes through ends the run: the next give-up is told at once again.
//
//     case UploadEnd::TransferFailed:
//         if (m_failures.failed(end.gaveUp, rows) && !m_failureBox.showError(end.repeatedDropsText(path), this))
//             m_failures.untold();
//         return;
//     case UploadEnd::Uploaded:
//         m_failures.uploaded();
class UploadFailureTally {
public:
    // Counts a failed upload of a queue of `rows` rows; true when this one
    // is to be told.
    bool failed(bool gaveUp, int rows);
    // Counts a failure that is never told on its own (a reply that could not
    // be read), so that the now-and-then box still comes.
    void counted();
    void uploaded();
    // The box of the failure that failed() just said to tell was not shown
    // (another box of the page stood): the tally is put back as if it had
    // not been told, so that the next failure due tells it.
    void untold();

private:
    int m_count = 0;
    bool m_gaveUpTold = false;
    // As they were before the last failure that was to be told.
    int m_countBeforeTold = 0;
    bool m_gaveUpToldBeforeTold = false;
};
