;;; lsp_mode_test.el --- Emacs lsp-mode against `evtcus lsp', in batch  -*- lexical-binding: t -*-
;; The dash's diagnostic, and its quick fix applied through lsp-mode's code actions.
;; Writes one line per check to $RESULT, then "done"; the document is not saved.
(require 'lsp-mode)
(setq lsp-auto-guess-root nil lsp-enable-file-watchers nil lsp-enable-snippet nil lsp-restart 'ignore
      lsp-modeline-code-actions-enable nil lsp-modeline-diagnostics-enable nil
      lsp-modeline-workspace-status-enable nil lsp-headerline-breadcrumb-enable nil
      lsp-session-file (expand-file-name "lsp-session" (getenv "WORK_DIR")))
;; The set-up of docs/editors.md, with the suite's schema.
(add-to-list 'lsp-language-id-configuration '(nxml-mode . "xml"))
(lsp-register-client
 (make-lsp-client :new-connection (lsp-stdio-connection (list (getenv "EVTCUS") "lsp" "--schema" (getenv "SCHEMA")))
                  :activation-fn (lsp-activate-on "xml")
                  :server-id 'evtcus))

(defvar evtcus-test-report nil)
(defun evtcus-test-check (ok what detail)
  (push (concat (if ok "ok   " "FAIL ") what (if ok "" (format "  (%S)" detail))) evtcus-test-report))
(defun evtcus-test-wait-for (pred)
  "Wait, bounded, until PRED holds; the server's output is read meanwhile."
  (let ((tries 0))
    (while (and (not (funcall pred)) (< tries 200))
      (accept-process-output nil 0.05)
      (setq tries (1+ tries)))))

(let* ((docs (getenv "DOCS"))
       (file (expand-file-name "dash.xml" docs)))
  (setf (lsp-session-folders (lsp-session)) (list docs))
  (find-file file)
  (nxml-mode)
  (lsp)
  (evtcus-test-wait-for (lambda () (gethash file (lsp-diagnostics t))))
  (let ((found (gethash file (lsp-diagnostics t))))
    (evtcus-test-check (= (length found) 1) "one problem for the dash" found))
  (goto-char (point-min))
  (search-forward "\u2013")
  (backward-char)
  (let ((actions (lsp-code-actions-at-point)))
    (evtcus-test-check (= (length actions) 1) "one quick fix" actions)
    (when actions (lsp-execute-code-action (car actions))))
  (goto-char (point-min))
  (forward-line 3)
  (evtcus-test-check (equal (buffer-substring-no-properties (line-beginning-position) (line-end-position))
                            "      <!--\U0001F600--><name>Akku - schwach</name>")
                     "the fix replaces the dash and nothing else" (buffer-string))
  (evtcus-test-check (= (count-lines (point-min) (point-max)) 7) "the document keeps its seven lines" (buffer-string))
  (with-temp-file (getenv "RESULT")
    (insert (mapconcat #'identity (reverse evtcus-test-report) "\n") "\ndone\n")))
(kill-emacs 0)
