/*
 * Builds the content of the sample board in memory: stored FidoNet messages and three PCBoard
 * bases. A FidoNet message has its body joined from single lines by fido_lines, and tossed adds
 * the header values. A PCBoard base is a list of pcb_msg results that base_of wraps with matching
 * counters. The callers turn the returned values into file bytes, so field widths, filling and
 * block counts are not dealt with here. Letters outside ASCII are written as code page 437
 * escapes, which keeps the bytes independent of the encoding of the source.
 */
#include "sample/sample_text.h"

#include <initializer_list>
#include <string>

namespace sample_text {

using sample::Bytes;
using sample::FidoMsg;
using sample::PcbBase;
using sample::pcb_msg;
using sample::PcbMsg;

namespace {

// Lines joined as a FidoNet body: each line closed by end (CR, or CR LF).
Bytes fido_lines(std::initializer_list<const char*> lines, const Bytes& end = "\r") {
  Bytes out;
  // An empty string yields just the line end, which is how the messages get their blank lines.
  // Adjacent literals without a comma between them merge into one element, so a long paragraph
  // stays a single line with no line end inside.
  for (const char* line : lines) out += Bytes(line) + end;
  return out;
}

// The origin is passed as net, then node, the order in which an address such as 480/12 is written.
// Text fields are kept at full length here; fido_msg_bytes cuts the names to 36 bytes, the subject
// to 72 and the date to 20.
FidoMsg tossed(const char* from, const char* to, const char* subject, const char* date,
               unsigned net, unsigned node, Bytes body) {
  FidoMsg m;
  m.from = from;
  m.to = to;
  m.subject = subject;
  m.date = date;
  m.attribute = sample::kAttrSent;  // the tosser marks what it tossed as sent
  m.orig_net = static_cast<uint16_t>(net);
  m.orig_node = static_cast<uint16_t>(node);
  // The destination is the board itself: net and node must agree with the address on the first
  // line of the generated configuration.
  m.dest_net = 250;
  m.dest_node = 300;
  m.body = std::move(body);
  return m;
}

// Messages must be numbered from 1 without gaps and listed in that order, because high is taken
// from their count and not from their numbers. With an empty list low stays 1 and high is 0.
PcbBase base_of(std::initializer_list<PcbMsg> messages) {
  PcbBase base;
  base.messages = messages;
  base.low = 1;
  base.high = static_cast<double>(base.messages.size());
  for (const PcbMsg& m : base.messages) {
    // A killed message (226) stays in the base and counts towards high, but not towards active.
    if (m.active != 226) base.active += 1;
  }
  return base;
}

}  // namespace

FidoMsg spring_meeting() {
  return tossed("Marta Kowalczyk", "All", "Spring meeting", "02 Mar 24  18:05:11", 480, 12,
                fido_lines({"\x01MSGID: 2:480/12 65e36a2f", "\x01PID: Lantern 2.1",
                            "Hello everybody,", "",
                            "the spring meeting of the region's sysops will be held on "
                            "Saturday, 23 March, at the Harbour Light club room. Bring your "
                            "own modem stories.",
                            "", "Marta", "", "--- Lantern 2.1",
                            " * Origin: Harbour Light BBS, Gdansk (2:480/12)",
                            "SEEN-BY: 250/300 480/12 480/20", "\x01PATH: 480/12"}));
}

// The REPLY line repeats the MSGID of spring_meeting, so the two must be changed together. The
// link exists only in the body, as fido_msg_bytes writes the reply fields of the header as 0.
FidoMsg spring_reply() {
  return tossed("Jonas Berg", "Marta Kowalczyk", "Re: Spring meeting", "03 Mar 24  09:12:40",
                201, 7,
                fido_lines({"\x01MSGID: 2:201/7 65e43a10", "\x01REPLY: 2:480/12 65e36a2f",
                            "\x01PID: Quill/Linux 0.9", "Hi Marta,", "",
                            "MK> the spring meeting of the region's sysops will be held on",
                            "MK> Saturday, 23 March", "",
                            "I will come over from G\x94teborg by the night ferry and should be "
                            "there by noon, so count me in for the whole afternoon and the "
                            "dinner afterwards.",
                            "", "Greetings from the B\x84r & Kr\x81ger crew,", "Jonas", "",
                            "--- Quill/Linux 0.9",
                            " * Origin: North Shore Point, Goteborg (2:201/7)",
                            "SEEN-BY: 201/7 250/300 480/12", "\x01PATH: 201/7"}));
}

// Third in the thread: its REPLY line holds the MSGID of spring_reply, not that of the first
// message.
FidoMsg spring_answer() {
  return tossed("Marta Kowalczyk", "Jonas Berg", "Re: Spring meeting", "03 Mar 24  21:47:02",
                480, 12,
                fido_lines({"\x01MSGID: 2:480/12 65e4e8b6", "\x01REPLY: 2:201/7 65e43a10",
                            "\x01PID: Lantern 2.1", "Jonas,", "",
                            "great, the ferry is a good idea. We start at 14:00.", "", "Marta",
                            "", "--- Lantern 2.1",
                            " * Origin: Harbour Light BBS, Gdansk (2:480/12)",
                            "SEEN-BY: 201/7 250/300 480/12 480/20", "\x01PATH: 480/12"}));
}

// Passing CR LF as the line end gives readers a body in which LF must be dropped; show_sample
// removes it before turning CR into a newline.
FidoMsg region_news() {
  return tossed("Region Coordinator", "All Sysops", "Nodelist day moves to Friday",
                "04 Mar 24  07:00:00", 48, 0,
                fido_lines({"\x01MSGID: 2:48/0 65e56f00", "\x01TZUTC: 0100",
                            "To all sysops of region 48:", "",
                            "from next week on the weekly nodelist is published on Friday "
                            "instead of Thursday. Please adjust your event schedules.",
                            "", "--- ", " * Origin: Region 48 Coordinator (2:48/0)",
                            "SEEN-BY: 48/0 201/7 250/300 480/12 480/20 480/21 480/22 480/23 "
                            "480/24",
                            "SEEN-BY: 480/25 480/26 480/27", "\x01PATH: 48/0 480/12"},
                           "\r\n"));
}

// In the closing greeting the literal is split after \xE1 because a hex escape takes in all hex
// digits that follow: the "e" would otherwise become part of it.
FidoMsg sorting_question() {
  return tossed("Bj\x94rn Str\x94m", "All", "Sorting message files numerically",
                "10 Mar 24  20:30:15", 201, 33,
                fido_lines({"\x01MSGID: 2:201/33 65ee0a77", "\x01PID: Quill/Linux 0.9",
                            "Hi all,", "",
                            "my tosser lists the message directory in whatever order the file "
                            "system returns the names, and a plain sort puts 10.MSG before "
                            "2.MSG. How do your programs handle this?",
                            "", "Gr\x81\xE1" "e, Bj\x94rn", "", "--- Quill/Linux 0.9",
                            " * Origin: Byte Barn, Malmo (2:201/33)", "SEEN-BY: 201/33 250/300",
                            "\x01PATH: 201/33"}));
}

// The recipient has to match the sender of sorting_question byte for byte, escapes included, and
// the REPLY line has to match its MSGID.
FidoMsg sorting_answer() {
  return tossed("Kasia Lis", "Bj\x94rn Str\x94m", "Re: Sorting message files numerically",
                "11 Mar 24  08:02:51", 480, 20,
                fido_lines({"\x01MSGID: 2:480/20 65eeb3a1", "\x01REPLY: 2:201/33 65ee0a77",
                            "Hello Bj\x94rn,", "", " BS> a plain sort puts 10.MSG before 2.MSG.",
                            "",
                            "Pad the numbers with zeros before sorting: 0002.MSG sorts before "
                            "0010.MSG. Keep the names themselves as they are, of course.",
                            "", "Kasia", "", "--- Lantern 2.1",
                            " * Origin: Little Attic BBS, Sopot (2:480/20)",
                            "SEEN-BY: 201/33 250/300 480/20", "\x01PATH: 480/20"}));
}

// Message 1 repeats the text of spring_meeting without its control, tear, origin and SEEN-BY
// lines, and with names and subject in capitals; a change to one calls for the same change to the
// other. Its echo flag is blank, while the other two carry 'E'. The counters come out as high 3,
// low 1, active 3.
PcbBase general_base() {
  return base_of({
      // What the import made of fido/general/2.msg in an earlier run.
      pcb_msg(1, "03-02-24", "18:05", "ALL", "MARTA KOWALCZYK", "SPRING MEETING", ' ',
             "Hello everybody,\n\n"
             "the spring meeting of the region's sysops will be held on Saturday, 23 March, \n"
             "at the Harbour Light club room. Bring your own modem stories.\n\nMarta\n\n \n"),
      pcb_msg(2, "03-04-24", "10:15", "JONAS BERG", "TOMASZ WIDERA", "Re: Spring meeting", 'E',
             "Jonas,\n\nI can pick you up at the ferry terminal, just send me a note when\n"
             "you leave G\x94teborg.\n\nTomasz\n"),
      pcb_msg(3, "03-05-24", "19:40", "ALL", "EWA MCKENNA", "Lamps for the club room", 'E',
             "Hello all,\n\n"
             "the club room has only two lamps left after the last meeting. If\n"
             "anybody has a spare desk lamp, please bring it along on the 23rd; we\n"
             "will need light for the soldering corner and for the nodelist quiz.\n\n"
             "P.S. The key is with the caretaker again, ring twice.\n\nThanks, Ewa\n"),
  });
}

// The counters come out as high 4, low 1, active 3. Each text here fits one body block, so each
// message takes two blocks and the index entries are 2, 4, 6 and 8, the killed message included.
// Texts must not contain byte 227, which would be read back as a line end.
PcbBase sysop_base() {
  PcbMsg killed = pcb_msg(3, "03-07-24", "09:00", "ALL", "ANNA NOWAK", "Test, please ignore", 'E',
                         "test\n");
  // Set by hand because pcb_msg has no parameter for it and leaves the default 225. This must come
  // before the base_of call, which copies the message and counts the active ones.
  killed.active = 226;
  return base_of({
      pcb_msg(1, "03-06-24", "22:10", "SYSOP", "ANNA NOWAK", "New here", 'E',
             "Hello,\n\nI just signed up. Is there an echo for vintage computers?\n\nAnna\n"),
      pcb_msg(2, "03-07-24", "08:30", "ANNA NOWAK", "SYSOP", "Re: New here", ' ',
             "Welcome Anna! Try the Programming area for a start.\n"),
      killed,
      pcb_msg(4, "03-08-24", "12:00", "ALL", "SYSOP", "Board rules", 'E',
             "1. Be kind.\n2. Plain text only; letters like \x84 \x94 \x81 are fine.\n"
             "3. One topic per message.\n"),
  });
}

// With no messages the base file is block 1 alone, 128 bytes, and its index holds nothing but zero
// entries.
PcbBase prog_base() { return base_of({}); }

}  // namespace sample_text
