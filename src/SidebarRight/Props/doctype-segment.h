#pragma once

class DocumentSchema;

// The three kinds a document can be made in the kind row: an outgoing receipt, an incoming
// one, or a document of a document type (which shows no money).
enum class DoctypeSegment {
    debit = 0,
    credit = 1,
    document = 2,
};

// The kind shown: document when a document type is set (whatever the credit flag says), else
// credit or debit.
DoctypeSegment vqDoctypeSegment(const DocumentSchema &document);

// Makes the document that kind and saves its context; a locked document or one without
// context is left as it is (false).
bool vqApplyDoctypeSegment(DocumentSchema &document, DoctypeSegment segment);
