#include "map/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/failure_code.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> AllLines(TextFile& file) {
  std::vector<std::string> lines;
  while (!AtEnd(file)) lines.push_back(ReadLine(file));
  return lines;
}

class TextFileTest : public testing::Test {
 protected:
  void OpenFile(TextFile& file, std::string_view bytes) {
    Bind(file, dir.Write("file.txt", bytes));
    OpenForReading(file);
  }
  TempDir dir;
};

TEST_F(TextFileTest, ReadLineDropsEveryCrAndKeepsInnerEndMarks) {
  const std::string kLongLine(2 * TextFile::kBufferSize + 300, 'x');  // over three pieces
  TextFile file;
  OpenFile(file,
           "ab\r\nc\rd\n\ne\x1A"
           "f\r\n" +
               kLongLine + "\r\nlast");
  EXPECT_EQ(AllLines(file), (std::vector<std::string>{"ab", "cd", "",
                                                      "e\x1A"
                                                      "f",
                                                      kLongLine, "last"}));
  // Reading at or after the end never fails.
  EXPECT_EQ(ReadLine(file), "");
  EXPECT_EQ(ReadChar(file), '\x1A');
  EXPECT_TRUE(AtEnd(file));
}

TEST_F(TextFileTest, EndMarkFirstInTheFileEndsItForEveryReader) {
  TextFile file;
  OpenFile(file,
           "\x1A"
           "ab\r\n");
  EXPECT_TRUE(AtEnd(file));
  EXPECT_EQ(ReadLine(file), "");
  SkipLine(file);
  EXPECT_TRUE(AtEnd(file));
}

TEST_F(TextFileTest, SkipLineStopsAtLfEndMarkOrEnd) {
  TextFile file;
  OpenFile(file,
           "a\rb\r\nc\x1A"
           "d\ne");
  SkipLine(file);  // a lone CR does not end the line, CR LF does
  EXPECT_EQ(ReadChar(file), 'c');
  SkipLine(file);  // stops before the 0x1A
  EXPECT_TRUE(AtEnd(file));
  EXPECT_EQ(ReadChar(file), '\x1A');
  EXPECT_FALSE(AtEnd(file));
  SkipLine(file);
  EXPECT_EQ(ReadChar(file), 'e');
  SkipLine(file);  // at the end, without failing
  EXPECT_TRUE(AtEnd(file));
}

// A piece is what one read gives of the line, CRs dropped, and the pieces of
// a line are the line, whatever the read-ahead holds.
TEST_F(TextFileTest, ReadLinePieceTakesALineAReadAtATime) {
  TextFile file;
#ifdef _WIN32  // a line longer than two reads
  Bind(file, dir.WriteSparse("zeros.txt", "", 3 * TextFile::kBufferSize));
#else
  Bind(file, "/dev/zero");  // a line without end
#endif
  OpenForReading(file);
  std::string text;
  EXPECT_FALSE(ReadLinePiece(file, text));
  EXPECT_EQ(text, std::string(TextFile::kBufferSize, '\0'));
  EXPECT_FALSE(ReadLinePiece(file, text));
  EXPECT_EQ(text.size(), 2 * TextFile::kBufferSize);

  const std::string longLine(TextFile::kBufferSize + 10, 'x');
  OpenFile(file, "ab\r\n" + longLine + "\r\ncd");
  struct Piece {
    std::string text;
    bool ended;
  };
  std::vector<Piece> pieces;
  for (int i = 0; i < 5; ++i) {
    std::string piece;
    const bool ended = ReadLinePiece(file, piece);
    pieces.push_back({piece, ended});
  }
  const std::size_t first = TextFile::kBufferSize - 4;  // the rest of the first read
  ASSERT_EQ(pieces[0].text, "ab");
  EXPECT_TRUE(pieces[0].ended);
  EXPECT_EQ(pieces[1].text, longLine.substr(0, first));
  EXPECT_FALSE(pieces[1].ended);
  EXPECT_EQ(pieces[2].text, longLine.substr(first));
  EXPECT_TRUE(pieces[2].ended);
  EXPECT_EQ(pieces[3].text, "cd");
  EXPECT_FALSE(pieces[3].ended);  // the end is seen by the next read
  EXPECT_EQ(pieces[4].text, "");
  EXPECT_TRUE(pieces[4].ended);
}

TEST_F(TextFileTest, ReadCharGivesEveryByteUnchanged) {
  std::string bytes = "a\r\n\x1A\xE9\x7F";
  TextFile file;
  OpenFile(file, bytes);
  std::string read;
  for (std::size_t i = 0; i < bytes.size(); ++i) read += ReadChar(file);
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(AtEnd(file));
}

// Each byte of the tail lands on the edge between two pieces of the read-ahead
// once: whatever reads it, it reads the same as anywhere else.
TEST_F(TextFileTest, TheEdgeOfAPieceChangesNothing) {
  const std::string tail =
      "\r\nb\r\x1A"
      "c\r\n\x1A"
      "d";
  for (std::size_t lead = TextFile::kBufferSize - tail.size(); lead <= TextFile::kBufferSize + 1;
       ++lead) {
    const std::string bytes = std::string(lead, 'a') + tail;
    const auto at = [&](std::size_t i) { return static_cast<off_t>(lead + i); };
    TextFile file;
    OpenFile(file, bytes);
    EXPECT_EQ(AllLines(file), (std::vector<std::string>{std::string(lead, 'a'),
                                                        "b\x1A"
                                                        "c"}))
        << lead;
    EXPECT_EQ(file.consumed, at(8)) << lead;
    EXPECT_EQ(ReadChar(file), '\x1A') << lead;
    EXPECT_EQ(ReadLine(file), "d") << lead;
    EXPECT_TRUE(AtEnd(file)) << lead;

    OpenForReading(file);
    SkipLine(file);
    EXPECT_EQ(file.consumed, at(2)) << lead;
    SkipLine(file);  // stops before the 0x1A inside the line
    EXPECT_EQ(file.consumed, at(4)) << lead;
    EXPECT_TRUE(AtEnd(file)) << lead;
    EXPECT_EQ(ReadChar(file), '\x1A') << lead;
    SkipLine(file);
    EXPECT_EQ(file.consumed, at(8)) << lead;
    EXPECT_TRUE(AtEnd(file)) << lead;

    OpenForReading(file);
    std::string read;
    while (read.size() < bytes.size()) read += ReadChar(file);
    EXPECT_EQ(read, bytes) << lead;
    EXPECT_TRUE(AtEnd(file)) << lead;
  }
}

// Lines of every kind the bulk readers must hand over to a line at a time:
// CR LF and LF, a CR inside, an empty line, a longer one, a 0x1A inside, a
// last line without its LF; enough of them to cross the buffer's edge at
// every place, then a 0x1A that starts a line. The first line is as long as
// `lead` (short, or long enough to be skipped on its own).
std::string ManyLines(std::size_t lead) {
  std::string bytes(lead, 'a');
  bytes += '\n';
  while (bytes.size() < TextFile::kBufferSize + 100)
    bytes += "abc\r\ndef\ng\rh\nijk\r\n\nlmno\np\x1Aq\n";
  return bytes + "rst\n\x1A" + "uv\n";
}

// The file's lines as TakeEvenLines takes them, up to `most` at a time, and
// ReadLine where it takes none.
std::vector<std::string> LinesTakenTogether(TextFile& file, std::size_t length, std::size_t most) {
  std::vector<std::string> taken;
  while (!AtEnd(file)) {
    std::string text = "kept";
    const std::size_t count = TakeEvenLines(file, length, most, text);
    EXPECT_LE(count, most);
    EXPECT_EQ(text.size(), 4 + length * count);
    EXPECT_EQ(text.substr(0, 4), "kept");
    for (std::size_t i = 0; i < count; ++i) taken.push_back(text.substr(4 + length * i, length));
    if (count == 0) taken.push_back(ReadLine(file));
  }
  return taken;
}

TEST_F(TextFileTest, LinesTakenTogetherAreThoseReadOneAtATime) {
  for (std::size_t lead = 0; lead < 34; ++lead) {
    const std::string bytes = ManyLines(11 * lead);
    TextFile one, many;
    OpenFile(one, bytes);
    const std::vector<std::string> lines = AllLines(one);
    Bind(many, one.name);
    OpenForReading(many);
    EXPECT_EQ(LinesTakenTogether(many, 3, 5), lines) << lead;

    for (const int64_t most : {int64_t{1}, int64_t{9}, int64_t{20000}, INT64_MAX}) {
      OpenForReading(one);
      int64_t expected = 0;
      for (; expected < most && !AtEnd(one); ++expected) SkipLine(one);
      OpenForReading(many);
      EXPECT_EQ(SkipLines(many, most), expected) << lead << " " << most;
      EXPECT_EQ(many.consumed, one.consumed) << lead << " " << most;
    }
  }
}

// Lines counted together end at the buffer's last LF, wherever it lies
// against the vectors it is searched in, with or without another LF before it.
TEST_F(TextFileTest, LinesCountedTogetherEndAtTheirLastLf) {
  for (const std::size_t length : {5, 16, 17, 31, 40}) {
    for (std::size_t last = 0; last < length; ++last) {
      for (const bool another : {false, true}) {
        if (another && last == 0) continue;
        std::string bytes(length, 'x');
        bytes[last] = '\n';
        if (another) bytes[0] = '\n';
        TextFile file;
        OpenFile(file, bytes);
        const int64_t lines = another ? 2 : 1;
        EXPECT_EQ(SkipLines(file, lines), lines) << length << " " << last;
        EXPECT_EQ(file.consumed, static_cast<int64_t>(last + 1)) << length << " " << last;
      }
    }
  }
}

// Lines all alike are checked many at a time: one byte changed (to a CR, an
// LF, a 0x1A, another byte, or left out) at each kind of place of a line at
// the start, inside or at the end of the first lines checked together, or of
// the next, must stop them where ReadLine tells the line apart, in LF and
// CR LF files and for lines of any length a check of many at a time takes.
TEST_F(TextFileTest, AlikeLinesWithOneByteChangedAreThoseReadOneAtATime) {
  for (const std::size_t length : {0, 1, 3, 14, 125}) {
    for (const std::string ending : {"\n", "\r\n"}) {
      std::string alike;
      for (int line = 0; line < 80; ++line)
        alike += std::string(length, static_cast<char>('a' + line % 26)) + ending;
      const std::size_t pitch = length + ending.size();
      std::set<std::size_t> places;
      for (const std::size_t line : {0, 1, 7, 15, 16, 31})
        for (const std::size_t in : {std::size_t{0}, length / 2, length, pitch - 1})
          places.insert(line * pitch + in);
      for (const std::size_t at : places) {
        for (const char changed : {'\r', '\n', '\x1A', '#', '\0'}) {
          std::string bytes = alike;
          if (changed == '\0')
            bytes.erase(at, 1);
          else
            bytes[at] = changed;
          TextFile one, many;
          OpenFile(one, bytes);
          const std::vector<std::string> lines = AllLines(one);
          Bind(many, one.name);
          for (const std::size_t most : {std::size_t{20}, std::size_t{1000}}) {
            OpenForReading(many);
            EXPECT_EQ(LinesTakenTogether(many, length, most), lines)
                << length << " " << ending.size() << " " << at << " " << int{changed} << " "
                << most;
          }
        }
      }
    }
  }
}

TEST_F(TextFileTest, CloseKeepsTheNameAndReopeningStartsOver) {
  TextFile file;
  OpenFile(file, "one\ntwo\n");
  EXPECT_EQ(ReadLine(file), "one");
  OpenForReading(file);  // still open: closed and opened again
  EXPECT_EQ(ReadLine(file), "one");
  Close(file);
  EXPECT_EQ(file.name, dir.PathOf("file.txt"));
  OpenForReading(file);
  EXPECT_EQ(AllLines(file), (std::vector<std::string>{"one", "two"}));
  Close(file);
}

TEST_F(TextFileTest, OpenForWritingCreatesOrEmpties) {
  TextFile file;
  Bind(file, dir.PathOf("new.txt"));
  OpenForWriting(file);
  Close(file);
  EXPECT_EQ(ReadWholeFile(dir.PathOf("new.txt")), "");
  Bind(file, dir.Write("old.txt", "content"));
  OpenForWriting(file);
  Close(file);
  EXPECT_EQ(ReadWholeFile(dir.PathOf("old.txt")), "");
}

TEST_F(TextFileTest, LayerCodes) {
  TextFile never;
  EXPECT_EQ(CodeOf([&] { OpenForReading(never); }), 102);
  EXPECT_EQ(CodeOf([&] { OpenForWriting(never); }), 102);
  EXPECT_EQ(CodeOf([&] { Close(never); }), 103);
  EXPECT_EQ(CodeOf([&] { ReadLine(never); }), 104);
  EXPECT_EQ(CodeOf([&] { AtEnd(never); }), 104);

  TextFile output;
  Bind(output, dir.PathOf("out.txt"));
  OpenForWriting(output);
  EXPECT_EQ(CodeOf([&] { ReadChar(output); }), 104);
  EXPECT_EQ(CodeOf([&] { SkipLine(output); }), 104);
  Close(output);
  EXPECT_EQ(CodeOf([&] { Close(output); }), 103);
}

TEST_F(TextFileTest, SystemFailureCodes) {
  std::string plain = dir.Write("plain.txt", "x");
  struct Case {
    std::string name;
    bool forWriting;
    int code;
  };
  std::vector<Case> cases = {
      {dir.PathOf("missing.txt"), false, 2},
      {dir.PathOf("no-folder/map.txt"), false, 3},
      {dir.PathOf("no-folder/out.txt"), true, 3},
      {plain + "/map.txt", false, 3},  // a path through a file
      {dir.path(), false, 5},          // a folder is no file, whoever asks
      {dir.path(), true, 5},
  };
#ifndef _WIN32  // what Windows says of a name too long depends on its version
  cases.push_back({dir.PathOf(std::string(300, 'n')), false, 3});
#endif
  for (const Case& c : cases) {
    TextFile file;
    Bind(file, c.name);
    EXPECT_EQ(CodeOf([&] { c.forWriting ? OpenForWriting(file) : OpenForReading(file); }), c.code)
        << c.name;
    EXPECT_EQ(file.mode, TextFile::Mode::Closed);
  }
}

TEST_F(TextFileTest, FileOpenForWritingCannotBeOpenedAgain) {
  std::string name = dir.Write("map.txt", "map");
  std::filesystem::create_hard_link(name, dir.PathOf("hard-link.txt"));
  std::vector<std::string> others = {"map.txt", "hard-link.txt"};
#ifndef _WIN32  // the C++ library of the Windows build makes no symbolic links
  std::filesystem::create_symlink(name, dir.PathOf("soft-link.txt"));
  others.push_back("soft-link.txt");
#endif
  TextFile writer, reader;
  Bind(writer, name);
  OpenForWriting(writer);
  for (const std::string& other : others) {
    Bind(reader, dir.PathOf(other));
    EXPECT_EQ(CodeOf([&] { OpenForReading(reader); }), 32) << other;
    EXPECT_EQ(CodeOf([&] { OpenForWriting(reader); }), 32) << other;
  }
  Close(writer);
  Bind(reader, name);
  OpenForReading(reader);  // once closed, the file is free again
  TextFile second;
  Bind(second, name);
  EXPECT_EQ(CodeOf([&] { OpenForWriting(second); }), 32);  // others may read but not write it
  OpenForReading(second);
}

TEST(IoMessageTest, MessagesOfTheCodes) {
  std::vector<std::pair<int, std::string>> cases = {{2, "File not found"},
                                                    {3, "Invalid filename"},
                                                    {4, "Too many open files"},
                                                    {5, "File access denied"},
                                                    {100, "Read beyond end of file"},
                                                    {101, "Disk full"},
                                                    {106, "Invalid numeric input"},
                                                    {32, "I/O error 32"},
                                                    {102, "I/O error 102"},
                                                    {1117, "I/O error 1117"}};
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(IoMessage(code), message);
    EXPECT_EQ(IoFailure(code).message(), message);
  }
}

}  // namespace
