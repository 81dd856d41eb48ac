// The HTML page: one self-contained file with the counts of a report file
// and each client's course. makeHtmlFormat() is declared with the other
// formats in format.h; the page's parts are in the units beside this one:
// its text helpers (page_text.h), its model of the clients' histories
// (history.h), its charts (chart.h) and its sections (sections.h), which
// also hold the page's Content-Security-Policy.
#ifndef VORUVEZIRUD_EXPORT_HTML_HTML_H_
#define VORUVEZIRUD_EXPORT_HTML_HTML_H_

#endif  // VORUVEZIRUD_EXPORT_HTML_HTML_H_
