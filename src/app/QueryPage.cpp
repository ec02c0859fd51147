// QueryPage: the layout of the Query page and its actions. The window changes only after
// a whole run succeeded, so a failed or cancelled run leaves the previous result, page
// and export as they were.
#include "QueryPage.h"

#include <exception>
#include <typeinfo>
#include <utility>

#include "DisplayText.h"
#include "QueryErrorSpan.h"
#include "ResultPage.h"
#include "WindowDialogs.h"
#include "core/DiagnosticText.h"

namespace {

// The run-time type name of a class, which for a class of the global namespace is its
// name in length-prefixed form ("15ParserException").
std::string typeName(const std::type_info& type)
{
    // The string is the implementation's own name for the type, shown to the user as it is.
    return type.name();
}

}  // namespace

// The highlighter and queryFile are built from txtQuery, and queryJob's callback uses the buttons
// and showQueryOutcome, so those members must be declared before them.
QueryPage::QueryPage(WindowDialogs& dialogs, ResultPage& resultPage, std::function<std::string()> modelFile)
    : btnOpenQuery("Open", Gtk::Stock::OPEN),
      btnSaveQueryAs("Save As", Gtk::Stock::SAVE_AS),
      btnQuery("Run Query", Gtk::Stock::MEDIA_PLAY),
      btnCancelQuery("Cancel", Gtk::Stock::CANCEL),
      bbQuery(Gtk::BUTTONBOX_START),
      boxQuery(false, 0),
      highlighter(txtQuery.get_buffer()),
      queryFile(dialogs, txtQuery, {"Open Query...", "Save Query As...", "Error opening file.", FileKind::Query}),
      dialogs(dialogs),
      resultPage(resultPage),
      modelFile(std::move(modelFile)),
      queryJob([this](chainwell::QueryOutcome& outcome) {
          // The completion callback restores the buttons for every outcome, whether it succeeded,
          // failed or was cancelled.
          btnQuery.set_sensitive(true);
          btnCancelQuery.set_sensitive(false);
          // A cancel counts whether it was requested through the job or reported by the run
          // itself.
          if (queryJob.cancelling() || outcome.cancelled) {
              return;  // cancelled: the previous result, page and export stay
          }
          showQueryOutcome(outcome);
      })
{
    btnOpenQuery.signal_clicked().connect(sigc::mem_fun(*this, &QueryPage::onBtnOpenQueryClicked));
    btnSaveQueryAs.signal_clicked().connect(sigc::mem_fun(*this, &QueryPage::onBtnSaveQueryAsClicked));
    btnQuery.signal_clicked().connect(sigc::mem_fun(*this, &QueryPage::onBtnQueryClicked));
    // The highlighting is redone on every change of the buffer, including a whole text that
    // queryFile loads.
    txtQuery.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &QueryPage::onTxtQueryChanged));
    btnCancelQuery.signal_clicked().connect(sigc::mem_fun(*this, &QueryPage::onBtnCancelQueryClicked));
    // Nothing runs yet, so there is nothing to cancel.
    btnCancelQuery.set_sensitive(false);

    boxQuery.set_border_width(5);
    packWidgets();
}

void QueryPage::packWidgets()
{
    bbQuery.set_spacing(3);
    bbQuery.pack_start(btnOpenQuery, Gtk::PACK_EXPAND_WIDGET, 0);
    bbQuery.pack_start(btnSaveQueryAs, Gtk::PACK_EXPAND_WIDGET, 0);
    bbQuery.pack_start(btnQuery, Gtk::PACK_EXPAND_WIDGET, 0);
    bbQuery.pack_start(btnCancelQuery, Gtk::PACK_EXPAND_WIDGET, 0);
    boxQuery.pack_start(bbQuery, Gtk::PACK_SHRINK, 0);
    swQuery.add(txtQuery);
    swQuery.set_border_width(5);
    swQuery.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    boxQuery.pack_start(swQuery, Gtk::PACK_EXPAND_WIDGET, 0);
}

void QueryPage::onBtnOpenQueryClicked()
{
    queryFile.chooseAndOpen();
}

void QueryPage::onBtnSaveQueryAsClicked()
{
    queryFile.saveAs();
}

void QueryPage::onTxtQueryChanged()
{
    highlighter.highlight();
}

void QueryPage::onBtnQueryClicked()
{
    // A click while a run is in progress is ignored, so only one query job exists at a time.
    if (queryJob.running()) {
        return;
    }
    std::string text;
    try {
        // A failure to read the editor is reported with the exception's type name and message, and
        // no run starts.
        text = bufferText(txtQuery);
    } catch (const std::exception& e) {
        dialogs.showMessage("Error running query...", typeName(typeid(e)) + ":\n  " + e.what());
        return;
    }
    // runText is what a failure's place is counted in. selectQueryError compares it with the
    // editor text once the outcome arrives.
    runText = text;
    btnQuery.set_sensitive(false);
    btnCancelQuery.set_sensitive(true);
    // The folders and the text are computed here and captured by value, so the job reads no widget
    // or member while it runs.
    const std::vector<std::string> folders = chainwell::loadFoldersFor(queryFile.name, modelFile());
    // The job's progress reporter is ignored; request.cancel points at the job's flag, which
    // requestCancel sets.
    queryJob.start([text, folders](const std::atomic<bool>& cancel, const std::function<void(const NoProgress&)>&) {
        chainwell::QueryRequest request;
        request.cancel = &cancel;
        request.loadFolders = folders;
        return chainwell::runQuery(text, request);
    });
}

void QueryPage::showQueryOutcome(chainwell::QueryOutcome& outcome)
{
    try {
        // A failure report holds the exception text, then the load search if one took place, then
        // the error's place in the text that ran.
        if (!outcome.ok) {
            // Under the exception's own text, where it is in the query, in plain words.
            std::string report = outcome.failure();
            if (!outcome.loadSearch.empty())
                report += "\n" + outcome.loadSearchText();
            const std::string place = chainwell::queryErrorLine(outcome, runText);
            if (!place.empty())
                report += "\n" + place;
            // The token is selected before the message box opens, so it is already visible while
            // the box is shown.
            selectQueryError(outcome);
            dialogs.showMessage("Error running query...", report);
            return;
        }
        // showResult takes the rows and columns out of the outcome.
        resultPage.showResult(outcome);
    } catch (const std::exception& e) {
        dialogs.showMessage("Error running query...", typeName(typeid(e)) + ":\n  " + e.what());
    }
}

void QueryPage::selectQueryError(const chainwell::QueryOutcome& outcome)
{
    // The editor is read again, because the user may have typed while the query ran.
    const std::string text = bufferText(txtQuery);
    const QueryErrorSpan span = queryErrorSpan(outcome, text);
    // Edited while the query ran: the place would point elsewhere.
    if (span.empty() || text != runText) {
        return;
    }
    // The span is in bytes and inclusive, so both ends go through toChar, with the end one past
    // span.last.
    const CharacterOffsets toChar(text);
    Glib::RefPtr<Gtk::TextBuffer> buffer = txtQuery.get_buffer();
    buffer->select_range(buffer->get_iter_at_offset(toChar.at(span.first)),
                         buffer->get_iter_at_offset(toChar.at(span.last + 1)));
    // The page comes to the front before focus and scrolling, so the selection is on screen.
    bringToFront(boxQuery);
    txtQuery.grab_focus();
    txtQuery.scroll_to(buffer->get_insert());
}

void QueryPage::onBtnCancelQueryClicked()
{
    if (queryJob.running()) {
        // This only requests a cancel. The completion callback later re-enables Run, and Cancel
        // stays disabled until the next run starts.
        queryJob.requestCancel();
        btnCancelQuery.set_sensitive(false);
    }
}
