<?php
// Test users (mvbasic.php "testerlist", "deltester", "distester"): a note
// shown as the row's remarks, and the test switch ("0" off, "1" on).
return [
    "ALTER TABLE testers ADD COLUMN remarks TEXT NOT NULL DEFAULT '';
     ALTER TABLE testers ADD COLUMN status TEXT NOT NULL DEFAULT '1';",
];
