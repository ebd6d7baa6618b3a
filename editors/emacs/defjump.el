;;; defjump.el --- jump to C function definitions indexed by mkxref  -*- lexical-binding: t -*-

;;; Commentary:

;; M-x defjump asks for a function-name pattern (defjump's wildcards; the
;; symbol at point by default) and runs `defjump -l PATTERN'.  A single
;; match is visited at once; several are shown in a compilation-mode buffer,
;; where RET visits one and M-g n / M-g p (next-error, previous-error) move
;; through them.  defjump looks for funcs.txt in the current buffer's
;; directory and its parents.
;;
;; Put (require 'defjump) in your init file; bind it as you like, for
;; example (global-set-key (kbd "M-.") #'defjump).

;;; Code:

(require 'compile)

(defgroup defjump nil
  "Jump to C function definitions through the index of mkxref."
  :group 'tools)

(defcustom defjump-program "defjump"
  "The defjump program, found in `exec-path' unless it holds a directory."
  :type 'string)

(defun defjump--run (pattern)
  "Run defjump on PATTERN; return its list lines, or signal its message."
  (let ((errors (make-temp-file "defjump")))
    (unwind-protect
        (with-temp-buffer
          (let ((status (call-process defjump-program nil (list t errors) nil
                                      "-l" pattern)))
            (unless (eq status 0)
              (user-error "%s"
                          (with-temp-buffer
                            (insert-file-contents errors)
                            (let ((text (string-trim (buffer-string))))
                              (if (string-empty-p text)
                                  (format "defjump: exit status %s" status)
                                text)))))
            (split-string (buffer-string) "\n" t)))
      (delete-file errors))))

(defun defjump--visit (line)
  "Visit the definition that LINE of the list names."
  (when (string-match "\\`\\(.*\\):\\(-?[0-9]+\\):\\([^:]*\\)\\'" line)
    (let ((file (match-string 1 line))
          (number (string-to-number (match-string 2 line))))
      (find-file file)
      (goto-char (point-min))
      (forward-line (max 0 (1- number))))))

;; The list as compilation-mode reads it: FILE:LINE:NAME, as grep -n writes.
(defvar defjump-error-regexp-alist
  '(("^\\(.+\\):\\([0-9]+\\):" 1 2))
  "How a line of the list names its file and line.")

(define-compilation-mode defjump-mode "Defjump"
  "The definitions that a defjump pattern matched, one a line.")

;;;###autoload
(defun defjump (pattern)
  "Jump to the definition of the C function that PATTERN names."
  (interactive
   (let ((word (thing-at-point 'symbol t)))
     (list (read-string (if word
                            (format "Defjump pattern (default %s): " word)
                          "Defjump pattern: ")
                        nil nil word))))
  (let ((lines (defjump--run pattern))
        (directory default-directory))
    (if (= (length lines) 1)
        (defjump--visit (car lines))
      (let ((buffer (get-buffer-create "*defjump*")))
        (with-current-buffer buffer
          (let ((inhibit-read-only t))
            (erase-buffer)
            (dolist (line lines)
              (insert line "\n")))
          (defjump-mode)
          (setq default-directory directory)
          (goto-char (point-min)))
        (display-buffer buffer)
        (setq next-error-last-buffer buffer)
        ;; The first match: 0 takes the message at the start of the list.
        (next-error 0 t)))))

(provide 'defjump)

;;; defjump.el ends here
