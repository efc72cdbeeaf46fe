// LIKE that ignores the case of every letter, not only of ASCII letters: the clinic's names are
// Albanian (Ë/ë, Ç/ç) and its neighbours' (Č/č, Ć/ć, Đ/đ, Š/š, Ž/ž), and a search typed in the
// other case must still find them.
#pragma once

#include <sqlite3.h>

namespace sanelo::groups::sql {

// Replaces the connection's like(X,Y) and like(X,Y,Z), which the LIKE operator calls, with the
// same matching under Unicode's simple case folding: "%" is any run of characters, "_" one
// character, the optional escape character (ESCAPE, exactly one character) takes the next one
// literally, a NULL argument gives NULL, and the pattern length limit of the connection holds.
// Accents are not folded: "e" does not match "ë". An ill-formed UTF-8 sequence in a text or a
// pattern reads as one U+FFFD REPLACEMENT CHARACTER. `=`, GLOB and collations are untouched.
// Thread contract: call on the thread that owns `db`, before it runs statements.
int registerCaseFoldingLike(sqlite3* db);

}  // namespace sanelo::groups::sql
