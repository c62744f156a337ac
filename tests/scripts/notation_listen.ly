% Writes every note and rest that LilyPond reads, one line each, into
% OUTPUT.events beside the output: moment, bar number, "note" with letter
% (0 = C), alteration (in halves of a tone), octave (0 = the octave of c')
% and semitones from c', or "rest", or "skip"; then the written length. Grace notes
% are marked (their moment has a grace part).
\version "2.24.0"
#(define (kf-moment m)
   (exact->inexact (/ (ly:moment-main-numerator m) (ly:moment-main-denominator m))))
#(define (kf-write context . fields)
   (let* ((moment (ly:context-current-moment context))
          (grace (if (zero? (ly:moment-grace-numerator moment)) 0 1))
          (bar (ly:context-property context 'currentBarNumber))
          (port (open-file (string-append (ly:parser-output-name) ".events") "a")))
     (display (string-join (map (lambda (x) (ly:format "~a" x))
                                (append (list (kf-moment moment) grace bar) fields))
                           "\t")
              port)
     (newline port)
     (close port)))
#(define (kf-length event)
   (kf-moment (ly:duration-length (ly:event-property event 'duration))))
\layout {
  \context {
    \Voice
    \consists
    #(make-engraver
      (listeners
       ((note-event engraver event)
        (let ((p (ly:event-property event 'pitch)))
          (if (ly:pitch? p)
              (kf-write (ly:translator-context engraver) "note" (ly:pitch-notename p)
                        (* 2 (ly:pitch-alteration p)) (ly:pitch-octave p) (ly:pitch-semitones p)
                        (kf-length event)))))
       ((rest-event engraver event)
        (kf-write (ly:translator-context engraver) "rest" 0 0 0 0 (kf-length event)))
       ((skip-event engraver event)
        (kf-write (ly:translator-context engraver) "skip" 0 0 0 0 (kf-length event)))
       ((multi-measure-rest-event engraver event)
        (kf-write (ly:translator-context engraver) "rest" 0 0 0 0 (kf-length event)))))
  }
}
