#pragma once

// The automerge library: an Automerge-compatible document core for map documents.
//
//   Document          the public document: get, put, transactions, save, load, merge
//   Transaction       an open transaction on a document (what a document action writes through)
//   ActorId           the author of changes (16 random bytes by default)
//   ChangeHash        SHA-256 of a change chunk; heads are sorted hashes
//   ScalarValue       null, bool, int, uint, f64, str, bytes, counter, timestamp, unknown
//   Value, ObjId      what `get` returns: a scalar or a child object
//   OpStore           the in-memory op set, values kept in their stored form (no chunk or
//                     column knowledge); KeyOrder, each map's keys in order
//   ChangeLog         a document's changes: their chunk bytes, dependencies, lookup by hash
//   KeyedHash         the tree's one hash for tables keyed by what came from outside (SipHash
//                     under a key secret to the process), and the containers that use it
//   storage/          bytes only: LEB128 and the parser kit (Reader), chunks and SHA-256,
//                     the stored form of values (ValueForm), deflate (Compression: columns cut
//                     in pieces, large ones deflated on a few helper threads; compression/: one
//                     zlib stream, what a thread remembers of its pieces), columns/ (specs,
//                     encoders, cursors that read them, raw column blocks), change chunks,
//                     document chunks
//
// Document.cpp holds reads, writes and commits; DocumentSave.cpp adapts the op store to the
// document encoder; DocumentLoad.cpp turns chunks into changes; DocumentReconstruct.cpp loads a
// document chunk: its ops decoded once (DecodedOps), the op store built from them beside the
// rebuild of its changes (ChangeRebuild), whose hashes must match the stored heads.

namespace automerge {

class ActorId;
class Document;
class OpStore;
class Transaction;
class ScalarValue;
struct ChangeHash;
struct CommitOptions;
struct Error;
struct LoadOptions;
struct ObjId;
struct Value;

}
