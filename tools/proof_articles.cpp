// Placeholder until the article pages can be proofed.
#include "tools/proof.h"

int ProofArticles(const char*) { return 0; }
