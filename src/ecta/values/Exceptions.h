// The exception family of the query side and the solved-model store. Every failure there
// is thrown by value as one of these classes and caught by reference; the class name tells
// where it arose, and toString() is what the user is shown.
#pragma once

#include <string>

class ExceptionBase {
public:
    ExceptionBase();
    explicit ExceptionBase(std::string message);
    ExceptionBase(std::string message, std::string sourceFile, int line);
    virtual ~ExceptionBase() = default;

    // The message alone, or with a source: message "\n (Source file: " file " line: " n ")".
    virtual std::string toString() const;

    const std::string& getMessage() const { return message; }
    const std::string& getSourceFile() const { return sourceFile; }
    int getLine() const { return line; }
    bool hasSourceInfo() const { return hasSource; }
    // The place in the query text of the token the failure names: its first and last
    // byte, both -1 when it names none.
    void setSpan(int firstByte, int lastByte)
    {
        first = firstByte;
        last = lastByte;
    }
    int getFirst() const { return first; }
    int getLast() const { return last; }

protected:
    std::string message;
    std::string sourceFile;
    int line;
    bool hasSource;
    int first = -1;
    int last = -1;
};

class ParserException : public ExceptionBase {
public:
    explicit ParserException(std::string message) : ExceptionBase(std::move(message)) { }
    ParserException(std::string message, std::string sourceFile, int line)
        : ExceptionBase(std::move(message), std::move(sourceFile), line)
    {
    }
};

class ECTAParserException : public ParserException {
public:
    explicit ECTAParserException(std::string message) : ParserException(std::move(message)) { }
    ECTAParserException(std::string message, std::string sourceFile, int line)
        : ParserException(std::move(message), std::move(sourceFile), line)
    {
    }
};

class DerivationTreeException : public ExceptionBase {
public:
    explicit DerivationTreeException(std::string message) : ExceptionBase(std::move(message)) { }
};

class ECTADerivationTreeException : public DerivationTreeException {
public:
    explicit ECTADerivationTreeException(std::string message) : DerivationTreeException(std::move(message)) { }
};

class InterpretParserException : public ExceptionBase {
public:
    InterpretParserException(std::string message, std::string sourceFile, int line)
        : ExceptionBase(std::move(message), std::move(sourceFile), line)
    {
    }
};

class SymbolTableException : public ExceptionBase {
public:
    explicit SymbolTableException(std::string message) : ExceptionBase(std::move(message)) { }
};

class ForCounterException : public ExceptionBase {
public:
    explicit ForCounterException(std::string message) : ExceptionBase(std::move(message)) { }
};

class GroupingSlotsException : public ExceptionBase {
public:
    explicit GroupingSlotsException(std::string message) : ExceptionBase(std::move(message)) { }
};

class ModelException : public ExceptionBase {
public:
    explicit ModelException(std::string message) : ExceptionBase(std::move(message)) { }
};

class ModelReaderException : public ExceptionBase {
public:
    // `noMap`: the model's map file could not be opened, so there is no model there at all.
    explicit ModelReaderException(std::string message, bool noMap = false)
        : ExceptionBase(std::move(message)), mapMissing(noMap)
    {
    }
    bool noMap() const { return mapMissing; }

private:
    bool mapMissing;
};

// The caller's cancel flag ended the query.
class QueryCancelledException : public ExceptionBase {
public:
    explicit QueryCancelledException(std::string message) : ExceptionBase(std::move(message)) { }
};
