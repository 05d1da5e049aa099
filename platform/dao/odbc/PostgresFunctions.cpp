#include "PostgresFunctions.h"

namespace dao {

// The bodies avoid question marks and braces: the driver reads those as
// parameter marks and escape clauses even inside a quoted body.
QStringList postgresSessionFunctions()
{
    return {
        // The program's LIKE pattern as an anchored regular expression for ~*;
        // the same reading as the translator's for a pattern written in the
        // statement (a set never closed runs to the end).
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION pg_temp.voz_like_regex(p text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
  r text := '^';
  i int := 1;
  n int := char_length(p);
  c text;
  j int;
  neg boolean;
  first boolean;
  lo text;
  hi text;
  body text;
  inset text := E'\\[]^-';
  special text := E'.^$*+()[]|\\' || chr(63) || chr(123) || chr(125);
BEGIN
  WHILE i <= n LOOP
    c := substr(p, i, 1);
    IF c = '*' THEN
      r := r || '.*';
      i := i + 1;
    ELSIF c = chr(63) THEN
      r := r || '.';
      i := i + 1;
    ELSIF c = '#' THEN
      r := r || '[0-9]';
      i := i + 1;
    ELSIF c = '[' THEN
      j := i + 1;
      neg := false;
      IF j <= n AND substr(p, j, 1) = '!' THEN
        neg := true;
        j := j + 1;
      END IF;
      body := '';
      first := true;
      WHILE j <= n AND (substr(p, j, 1) <> ']' OR first) LOOP
        first := false;
        lo := substr(p, j, 1);
        hi := lo;
        IF j + 2 <= n AND substr(p, j + 1, 1) = '-' AND substr(p, j + 2, 1) <> ']' THEN
          hi := substr(p, j + 2, 1);
          j := j + 3;
        ELSE
          j := j + 1;
        END IF;
        body := body || CASE WHEN strpos(inset, lo) > 0 THEN E'\\' ELSE '' END || lo;
        IF hi <> lo THEN
          body := body || '-' || CASE WHEN strpos(inset, hi) > 0 THEN E'\\' ELSE '' END || hi;
        END IF;
      END LOOP;
      i := CASE WHEN j <= n THEN j + 1 ELSE j END;
      IF body = '' THEN
        r := r || CASE WHEN neg THEN '.' ELSE E'[^\\s\\S]' END;
      ELSE
        r := r || CASE WHEN neg THEN '[^' ELSE '[' END || body || ']';
      END IF;
    ELSE
      r := r || CASE WHEN strpos(special, c) > 0 THEN E'\\' ELSE '' END || c;
      i := i + 1;
    END IF;
  END LOOP;
  RETURN r || '$';
END
$f$)SQL"),
        // The leading number of a text, blanks and tabs ignored; 0 when there is none.
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION pg_temp.voz_val(s text) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT AS $f$
SELECT CASE WHEN m ~ '[0-9]' THEN CAST(m AS double precision) ELSE 0 END
FROM (SELECT substring(translate(s, E' \t', '') FROM E'^(([+-]|)[0-9]*(\\.[0-9]*|))') AS m) AS v
$f$)SQL"),
        // A date in the program's short form, with the time only when it has one.
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION pg_temp.voz_datetext(d timestamp) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $f$
SELECT to_char(d, 'YYYY/MM/DD') || CASE WHEN CAST(d AS time) = TIME '00:00' THEN '' ELSE to_char(d, ' HH24:MI:SS') END
$f$)SQL"),
        // A number as the program shows it: 15 significant digits, no trailing zeros.
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION pg_temp.voz_numbertext(v double precision) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $f$
SELECT CASE WHEN v = 0 THEN '0' WHEN v <> v OR abs(v) = 'Infinity' THEN CAST(v AS text)
            ELSE CAST(trim_scale(round(CAST(v AS numeric), 14 - CAST(floor(log(abs(CAST(v AS numeric)))) AS int))) AS text) END
$f$)SQL"),
    };
}

}  // namespace dao
