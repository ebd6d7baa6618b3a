;;; defjump.el --- jump to C function definitions indexed by mkxref  -*- lexical-binding: t -*-

;;; Commentary:

;; M-x defjump asks for a function-name pattern (defjump's wildcards; the
;; symbol at point by default) and runs `defjump -l PATTERN'.  A single
;; match is visited at once; several are listed in the buffer *defjump*,
;; where RET visits one and M-g n / M-g p (next-error, previous-error) move
;; through them.  defjump looks for funcs.txt in the current buffer's
;; directory and its parents.
;;
;; Every file is visited by its true name, quoted with "/:" so that no file
;; name handler acts on it: a name from an index that came from elsewhere
;; cannot make Emacs reach a remote host ("/ssh:host:..."), and the first save
;; goes to the local file that was opened.  defjump itself refuses names that
;; are no local regular files; the file is checked again when it is visited.
;;
;; Put (require 'defjump) in your init file; bind it as you like, for
;; example (global-set-key (kbd "M-.") #'defjump).

;;; Code:

(require 'subr-x)

(defgroup defjump nil
  "Jump to C function definitions through the index of mkxref."
  :group 'tools)

(defcustom defjump-program "defjump"
  "The defjump program, found in `exec-path' unless it holds a directory."
  :type 'string)

(defun defjump--run (pattern)
  "Run defjump -l on PATTERN in `default-directory'.
Return (LINES . MESSAGES): its list lines and what it wrote on standard
error; signal its message when it failed."
  (let ((errors (make-temp-file "defjump")))
    (unwind-protect
        (with-temp-buffer
          (let* ((status (call-process defjump-program nil (list t errors) nil
                                       "-l" pattern))
                 (messages (with-temp-buffer
                             (insert-file-contents errors)
                             (string-trim (buffer-string)))))
            (unless (eq status 0)
              (user-error "%s" (if (string-empty-p messages)
                                   (format "defjump: exit status %s" status)
                                 messages)))
            (cons (split-string (buffer-string) "\n" t) messages)))
      (delete-file errors))))

(defun defjump--item (line directory)
  "The match that LINE of the list names, defjump having run in DIRECTORY.
It is (FILE LINE-NUMBER NAME DIRECTORY), or nil for a line of another form."
  (when (string-match "\\`\\(.+\\):\\(-?[0-9]+\\):\\([A-Za-z0-9_]+\\)\\'" line)
    (list (match-string 1 line) (string-to-number (match-string 2 line))
          (match-string 3 line) directory)))

(defun defjump--target (item)
  "The name under which the file of ITEM is visited.
It is the file's name from the true name of the directory defjump ran in,
quoted with \"/:\" so that no file name handler acts on it; a file that is
no regular file is refused."
  (let ((name (concat "/:" (expand-file-name (nth 0 item)
                                             (file-truename (nth 3 item))))))
    (unless (file-regular-p name)
      (user-error "defjump: %s: no such file" (nth 0 item)))
    name))

(defun defjump--visit (item &optional other-window)
  "Visit the definition that ITEM names, in another window if OTHER-WINDOW."
  (let ((buffer (find-file-noselect (defjump--target item))))
    (if other-window
        (pop-to-buffer buffer t)
      (pop-to-buffer-same-window buffer))
    (goto-char (point-min))
    (forward-line (max 0 (1- (nth 1 item))))))

(defun defjump--next-error (n &optional reset)
  "Visit the Nth match from the current one (from the first with RESET).
This is the `next-error-function' of the list of matches."
  (when reset
    (goto-char (point-min)))
  (let ((start (point)))
    (forward-line n)
    (let ((item (get-text-property (point) 'defjump-item)))
      (unless item
        (goto-char start)
        (user-error "No more matches"))
      (let ((window (get-buffer-window (current-buffer) t)))
        (when window
          (set-window-point window (point))))
      (defjump--visit item (eq (window-buffer) (current-buffer))))))

(defun defjump-visit-match ()
  "Visit the match on the line at point."
  (interactive)
  (let ((item (get-text-property (line-beginning-position) 'defjump-item)))
    (unless item
      (user-error "No match on this line"))
    (setq next-error-last-buffer (current-buffer))
    (defjump--visit item t)))

(defvar defjump-list-mode-map
  (let ((map (make-sparse-keymap)))
    (define-key map (kbd "RET") #'defjump-visit-match)
    (define-key map (kbd "n") #'next-error-no-select)
    (define-key map (kbd "p") #'previous-error-no-select)
    map)
  "Keys of the list of matches.")

(define-derived-mode defjump-list-mode special-mode "Defjump"
  "The definitions that a defjump pattern matched, one a line."
  (setq next-error-function #'defjump--next-error))

;;;###autoload
(defun defjump (pattern)
  "Jump to the definition of the C function that PATTERN names."
  (interactive
   (let ((word (thing-at-point 'symbol t)))
     (list (read-string (if word
                            (format "Defjump pattern (default %s): " word)
                          "Defjump pattern: ")
                        nil nil word))))
  (when (file-remote-p default-directory)
    (user-error "defjump: %s is no local directory" default-directory))
  (let* ((directory (file-name-unquote default-directory))
         (result (defjump--run pattern))
         (items (delq nil (mapcar (lambda (line) (defjump--item line directory))
                                  (car result)))))
    (cond
     ((null items)
      (user-error "%s" (if (string-empty-p (cdr result)) "defjump: no match" (cdr result))))
     ((= (length items) 1)
      (defjump--visit (car items)))
     (t
      (let ((buffer (get-buffer-create "*defjump*")))
        (with-current-buffer buffer
          (let ((inhibit-read-only t))
            (erase-buffer)
            (dolist (item items)
              (insert (propertize (format "%s:%d:%s" (nth 0 item) (nth 1 item) (nth 2 item))
                                  'defjump-item item)
                      "\n")))
          (defjump-list-mode)
          (setq default-directory directory)
          (goto-char (point-min)))
        (display-buffer buffer)
        (setq next-error-last-buffer buffer)
        ;; The first match.
        (next-error 0 t))))
    (unless (string-empty-p (cdr result))
      (message "%s" (cdr result)))))

(provide 'defjump)

;;; defjump.el ends here
