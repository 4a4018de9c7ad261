// What a link of an article may open, the same on every system: an address
// of the web or of mail, or a document of the issue. Everything else (other
// schemes such as file: and javascript:, paths that leave the folder,
// programs, scripts, desktop entries, anything with the run bit, targets an
// opener would take as an option) is refused with the reason. The openers
// (PlatformShellOpen, the web edition's) and the kit's lint decide through
// LinkVerdict alone.
#pragma once
#include <string>

enum link_kind_t : int {
    LINK_REFUSED = 0,
    LINK_ADDRESS,   // an http:, https: or mailto: address, for its scheme's handler
    LINK_DOCUMENT,  // a regular file inside the folder that is no program
};

struct link_verdict_t {
    link_kind_t kind = LINK_REFUSED;
    std::string reason;  // why it is refused, a few words ("a 'file:' address: ..."); empty otherwise
};

// Decides what `target` (as an article's link tag gives it) may open. The
// issue's folder is the working folder; a document is named relative to it
// (or by an absolute path into it) and must be there now: a regular file,
// without the run bit, not of a type that runs (programs, scripts, installers,
// shortcuts, desktop entries: by its name, and by its first bytes, "#!", an
// executable's or a desktop entry's header). An address has one of the three
// schemes (any case) and something after it; a mailto: address must not ask
// for an attachment. A null or empty target, one beginning with '-', and one
// holding control bytes are refused too.
link_verdict_t LinkVerdict(const char* target);

// LinkVerdict as the openers use it: true when `target` may be opened; a
// refused target is said on standard error in one line, "link 'TARGET' not
// opened: REASON" (the target as a short excerpt).
bool LinkMayOpen(const char* target);
