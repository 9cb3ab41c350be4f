"""Checks the decoding of Wine's debugstr trace back into the bytes a program sent.

Run: python3 -m unittest discover -s tests/wine
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_harness import parse_debug_strings  # noqa: E402


def trace(escaped: str, thread: str = "0024") -> bytes:
    """A trace line as Wine prints it for one OutputDebugStringA call."""
    return f'{thread}:warn:debugstr:OutputDebugStringA "{escaped}"\n'.encode("ascii")


class ParseDebugStringsTest(unittest.TestCase):
    def test_single_lines_decode_to_exact_bytes(self):
        cases = [
            ("plain text", "hello", b"hello"),
            ("empty string", "", b""),
            ("GBK bytes", r"\xce\xa2\xb6\xcb", b"\xce\xa2\xb6\xcb"),
            ("upper-case hex", r"\xCE\xA2", b"\xce\xa2"),
            ("hex digits after an escape stay text", r"\x41BC", b"ABC"),
            ("newline and tab", r"a\tb\n", b"a\tb\n"),
            ("carriage return", r"line\r\n", b"line\r\n"),
            ("quote", r"say \"hi\"", b'say "hi"'),
            ("backslash", r"C:\\dir\\file", b"C:\\dir\\file"),
            ("backslash before n is not a newline", r"\\n", b"\\n"),
            ("control byte and DEL", r"\x01\x7f", b"\x01\x7f"),
            ("mixed", r"hello \xd6\xd0\n", b"hello \xd6\xd0\n"),
        ]
        for name, escaped, expected in cases:
            with self.subTest(name):
                self.assertEqual(parse_debug_strings(trace(escaped)), [expected])

    def test_picks_debug_strings_out_of_other_output_in_order(self):
        stderr = b"".join([
            b"0080:fixme:hid:handle_IRP_MN_QUERY_ID Unhandled type 00000005\n",
            trace("first"),
            b"program's own \xff stderr text\n",
            trace(r"\xce\xa2", thread="0130"),
            b"0024:warn:debugstr:OutputDebugStringW nothing to see\r\n",
            trace("third").replace(b"\n", b"\r\n"),
        ])
        self.assertEqual(parse_debug_strings(stderr), [b"first", b"\xce\xa2", b"third"])

    def test_accepts_other_trace_prefixes_and_text_input(self):
        cases = [
            ("process and thread ids", b'0020:0024:warn:debugstr:OutputDebugStringA "x"\n'),
            ("timestamp", b'1234.567:0024:warn:debugstr:OutputDebugStringA "x"\n'),
            ("str input", '0024:warn:debugstr:OutputDebugStringA "x"\n'),
        ]
        for name, stderr in cases:
            with self.subTest(name):
                self.assertEqual(parse_debug_strings(stderr), [b"x"])

    def test_string_cut_by_wine_keeps_what_was_printed(self):
        stderr = b'0024:warn:debugstr:OutputDebugStringA "abc\\x80"...\n'
        self.assertEqual(parse_debug_strings(stderr), [b"abc\x80"])

    def test_malformed_lines_are_reported(self):
        cases = [
            ("unterminated", b'0024:warn:debugstr:OutputDebugStringA "abc\n'),
            ("unknown escape", b'0024:warn:debugstr:OutputDebugStringA "\\q"\n'),
            ("short hex escape", b'0024:warn:debugstr:OutputDebugStringA "\\x4"\n'),
        ]
        for name, stderr in cases:
            with self.subTest(name), self.assertRaises(ValueError):
                parse_debug_strings(stderr)


if __name__ == "__main__":
    unittest.main()
