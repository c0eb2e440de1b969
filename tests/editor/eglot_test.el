;;; eglot_test.el --- Emacs Eglot against `evtcus lsp', in batch  -*- lexical-binding: t -*-
;; The dash's diagnostic through Flymake, and its quick fix applied through Eglot's code
;; actions. Writes one line per check to $RESULT, then "done"; the document is not saved.
(require 'eglot)
(require 'flymake)
;; The set-up of docs/editors.md, with the suite's schema.
(add-to-list 'eglot-server-programs `(nxml-mode . (,(getenv "EVTCUS") "lsp" "--schema" ,(getenv "SCHEMA"))))

(defvar evtcus-test-report nil)
(defun evtcus-test-check (ok what detail)
  (push (concat (if ok "ok   " "FAIL ") what (if ok "" (format "  (%S)" detail))) evtcus-test-report))
(defun evtcus-test-wait-for (pred)
  "Wait, bounded, until PRED holds; the server's output is read meanwhile."
  (let ((tries 0))
    (while (and (not (funcall pred)) (< tries 200))
      (accept-process-output nil 0.05)
      (setq tries (1+ tries)))))

(let ((file (expand-file-name "dash.xml" (getenv "DOCS"))))
  (find-file file)
  (nxml-mode)
  ;; What eglot-ensure does once Emacs is idle, which a batch run never is.
  (apply #'eglot (eglot--guess-contact))
  (evtcus-test-wait-for #'flymake-diagnostics)
  (let ((found (flymake-diagnostics)))
    (evtcus-test-check (= (length found) 1) "one problem for the dash" found))
  (goto-char (point-min))
  (search-forward "\u2013")
  (backward-char)
  (eglot-code-actions (point) (1+ (point)) "quickfix" t)
  (goto-char (point-min))
  (forward-line 3)
  (evtcus-test-check (equal (buffer-substring-no-properties (line-beginning-position) (line-end-position))
                            "      <!--\U0001F600--><name>Akku - schwach</name>")
                     "the fix replaces the dash and nothing else" (buffer-string))
  (evtcus-test-check (= (count-lines (point-min) (point-max)) 7) "the document keeps its seven lines" (buffer-string))
  (with-temp-file (getenv "RESULT")
    (insert (mapconcat #'identity (reverse evtcus-test-report) "\n") "\ndone\n")))
(kill-emacs 0)
