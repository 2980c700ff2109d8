#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kaso/actions/ActionHost.h"
#include "src/actions/LibraryReader.h"
#include "src/actions/UiAction.h"
#include "src/actions/VexaAction.h"
#include "src/model/VexaModel.h"

namespace automerge {
class Document;
}

namespace kaso::actions {
class LibraryStore;
}

namespace vexa {

// The application's side of the shared library document (likes, queue, subscriptions and
// settings): read into the model at the start of every frame, and changed only through typed
// dispatches onto the runtime's library store. The runtime owns the store and its document and
// passes them to each call; nothing here keeps either.
//
// A change acts twice: the dispatch here, and the local echo that the caller applies to the model;
// the next read settles the model. A change the store could not keep is handed back to the
// caller, which tells the user and applies no echo; `settle` puts the model's copy of what such a
// change touched back to what the document holds, also for a change whose echo was applied.
//
// A library that is kept for the session only (the store said so at start) changes no file:
// there the echo is the change, and a failed dispatch is not handed back.
class LibraryDocument {
public:
    // Copies what the document holds into the model; answers whether anything shown changed.
    // Without a document nothing is read.
    bool read(automerge::Document const* document, VexaModel& model);

    // The library change a UI action stands for, with the absolute value it sets as the model
    // shows it now; none for the actions that leave the library alone (or carry a value the
    // library cannot hold).
    static std::optional<VexaAction> library_action_for(UiAction const& action, VexaModel const& model);

    // A library change the store could not keep, and why in the user's words (`unsaved_reason`);
    // the store's own error, with the files it names, is logged.
    struct UnsavedChange {
        VexaAction action;
        std::string reason;
    };

    // Dispatches the library change that `action` makes (see `library_action_for`) on the page
    // the model shows; a failure is logged, and handed back unless the library is kept for the
    // session only. Without a store the change cannot be kept, which is logged too. A change the
    // store took is handed to `kept`.
    std::optional<UnsavedChange> dispatch(kaso::actions::LibraryStore* store, UiAction const& action, VexaModel& model);
    // Dispatches one library action; answers whether the store took it.
    bool dispatch(kaso::actions::LibraryStore* store, VexaAction const& action);

    // A change made on `page` that the store took. Once it is in the library's file (at once, or
    // when it no longer waits for the file's lock, see `write_pending`), the page's notices of
    // changes not saved have done their work and go; answers whether any went now.
    bool kept(kaso::actions::LibraryStore const& store, Route const& page, VexaAction const& action, VexaModel& model);

    // Why the store did not keep a change, in the user's words: by the cause's code (see
    // kaso::Error::code), naming at most the folder of the store's file.
    static std::string unsaved_reason(int code, kaso::actions::LibraryStore const* store);

    // Puts the model's copy of what `unsaved` touched back to what the document holds. Where the
    // document holds nothing for it, an on/off value goes back to the other one (every change the
    // application makes flips what was shown) and a mode or quality to its default.
    static void settle(VexaAction const& unsaved, automerge::Document const* document, VexaModel& model);
    // What the user is told about a change that was not saved, `reason` in the user's words.
    static std::string unsaved_notice(VexaAction const& unsaved, std::string_view reason);

    // Puts the store's notice (the library file was moved aside, or cannot be written) on the
    // model, once in the application's life, as told on the page shown now (see
    // VexaModel::notices_on); answers whether a notice was added.
    bool tell_store_notice(kaso::actions::LibraryStore const* store, VexaModel& model);

    // For a change given up whose action is not one of ours: the text of its label and the reason.
    static constexpr char const* given_up_notice = "Your library change \"{}\" could not be saved: {}.";
    // Has the store write the changes that wait for its file's lock, once it is free, and hands
    // back those it gave up after waiting too long (it took them back out of the document), for
    // the caller to tell as any change that was not saved. One whose action is not one of ours
    // becomes a notice here. The pages of the changes that waited and are now written lose
    // their notices of changes not saved (see `kept`). Remembers whether changes still wait
    // (`has_pending`).
    struct PendingWritten {
        std::vector<UnsavedChange> given_up;
        bool notices_dropped { false }; // a page's notices went
    };
    PendingWritten write_pending(kaso::actions::LibraryStore* store, VexaModel& model);
    bool has_pending() const { return m_pending; }

    kaso::actions::ActionHost& host() { return m_host; }
    kaso::actions::ActionHost const& host() const { return m_host; }

private:
    // The store's error when it did not take the action.
    std::optional<kaso::actions::ActionError> try_dispatch(kaso::actions::LibraryStore* store, VexaAction const& action);

    // A change `kept` saw waiting for the lock, and the page it was made on.
    struct WaitingChange {
        Route page;
        VexaAction action;
    };

    LibraryReader m_reader;
    std::vector<WaitingChange> m_waiting; // oldest first
    kaso::actions::ActionHost m_host; // the host of "vexa.action" dispatches
    bool m_notice_told { false };
    bool m_pending { false }; // the store had changes waiting at the last frame
};

}
